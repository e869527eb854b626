#include "platform/desktop_window.h"

#include <windows.h>

namespace platform {
namespace {

// Spelled out: older SDK headers lack this value, and the call is made on every version.
constexpr DWORD EXCLUDE_FROM_CAPTURE = 0x11;

HWND as_hwnd(NativeHandle handle) {
  return reinterpret_cast<HWND>(handle);
}

}  // namespace

ScreenRect virtual_screen() {
  return ScreenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                    GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Tk wraps each top-level in a frame window; that parent is what Windows treats as the
// top-level window.
NativeHandle win_hwnd(NativeHandle window) {
  if (window == 0) return 0;
  HWND parent = GetParent(as_hwnd(window));
  return parent ? reinterpret_cast<NativeHandle>(parent) : window;
}

// Works from Windows 10 version 2004 on; older systems refuse, and the window then stays in
// the picture.
void exclude_from_capture(NativeHandle window) {
  NativeHandle top = win_hwnd(window);
  if (top == 0) return;
  SetWindowDisplayAffinity(as_hwnd(top), EXCLUDE_FROM_CAPTURE);
}

// Layered and transparent let the mouse through; tool window keeps it off the taskbar and the
// window switcher; no-activate keeps a click from focusing it.
void click_through(NativeHandle window) {
  NativeHandle top = win_hwnd(window);
  if (top == 0) return;
  HWND h = as_hwnd(top);
  LONG style = GetWindowLongW(h, GWL_EXSTYLE);
  SetWindowLongW(h, GWL_EXSTYLE,
                 style | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
}

// Tk's focus -force has already brought the window to the front with the focus.
void take_focus(NativeHandle) {}

// Tk's -transparentcolor already hides everything but the drawing.
void show_only_outlines(NativeHandle, const std::vector<OvalOutline>&) {}

// The window region takes over the region object; the system frees it with the window.
void round_corners(NativeHandle window, int width, int height, int radius) {
  NativeHandle top = win_hwnd(window);
  if (top == 0 || width <= 0 || height <= 0) return;
  HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, 2 * radius, 2 * radius);
  if (!region) return;
  if (!SetWindowRgn(as_hwnd(top), region, TRUE)) DeleteObject(region);
}

}  // namespace platform
