#include "platform/pointer.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// VK_LBUTTON and VK_RBUTTON report the physical buttons, whatever the swap setting.
bool key_down(int virtual_key) {
  return (GetAsyncKeyState(virtual_key) & 0x8000) != 0;
}

}  // namespace

PointerState read_pointer() {
  PointerState state;
  state.buttons_swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  state.left_down = key_down(VK_LBUTTON);
  state.right_down = key_down(VK_RBUTTON);
  POINT pt{};
  if (!GetCursorPos(&pt)) throw std::runtime_error(win32::error_text(GetLastError()));
  state.x = pt.x;
  state.y = pt.y;
  return state;
}

}  // namespace platform
