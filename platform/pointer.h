// The mouse as the click rings see it: the physical buttons, whether the user swapped them,
// and where the pointer is.
#pragma once

namespace platform {

struct PointerState {
  bool left_down = false;        // the physical left button is down
  bool right_down = false;       // the physical right button is down
  bool buttons_swapped = false;  // the user made the right button the primary one
  int x = 0;                     // pointer position in virtual-desktop pixels
  int y = 0;
};

// Reads the mouse now. Throws std::runtime_error when the system cannot tell.
PointerState read_pointer();

}  // namespace platform
