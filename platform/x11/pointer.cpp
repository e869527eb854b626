#include "platform/pointer.h"

#include <X11/Xlib.h>

#include <stdexcept>

#include "platform/x11/display_connection.h"

namespace platform {
namespace {

// The state-mask bit of a logical button (1 to 5); buttons beyond have none.
unsigned int button_mask(unsigned char logical) {
  return logical >= 1 && logical <= 5 ? Button1Mask << (logical - 1) : 0;
}

}  // namespace

// The pointer's state mask holds logical buttons; the pointer mapping says which logical
// button each physical one sends (physical 1 is the left, 3 the right button).
PointerState read_pointer() {
  x11::SharedDisplay display;
  if (!display.get()) throw std::runtime_error("no X display");
  unsigned char map[32] = {};
  int count = XGetPointerMapping(display.get(), map, sizeof map);
  Window root = None, child = None;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  bool same_screen = XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child,
                                   &root_x, &root_y, &win_x, &win_y, &mask);
  if (display.sync() != Success || count < 3 || !same_screen)
    throw std::runtime_error("pointer not readable");
  PointerState state;
  state.buttons_swapped = map[0] != 1;
  state.left_down = (mask & button_mask(map[0])) != 0;
  state.right_down = (mask & button_mask(map[2])) != 0;
  state.x = root_x;
  state.y = root_y;
  return state;
}

}  // namespace platform
