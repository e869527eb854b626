/*
 * Makes the process DPI aware and turns a window's or the screen's DPI into a scale factor,
 * looking up newer user32 calls at run time so that their absence only selects a fallback.
 */
#include "platform/display_scale.h"

#include <windows.h>

namespace platform {

namespace {

// Looked up at run time: each exists only from some Windows version on.
template <typename Fn>
Fn user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

}  // namespace

void make_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 (Windows 10 1703 and later).
  const HANDLE per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
  if (auto set_context = user32_function<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set_context(per_monitor_v2)) return;
  }
  // Reached when the newer call is absent or refuses; awareness is then system-wide, not per
  // monitor.
  SetProcessDPIAware();
}

double display_scale(std::uintptr_t native_window) {
  UINT dpi = 0;
  HWND window = reinterpret_cast<HWND>(native_window);
  if (window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    if (auto for_window = user32_function<ForWindow>("GetDpiForWindow")) dpi = for_window(window);
  }
  // Still zero without a window, without GetDpiForWindow, or when that call rejects the handle.
  if (dpi == 0) {
    HDC screen = GetDC(nullptr);
    if (screen) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  if (dpi == 0) return 1.0;
  // 96 DPI is scale 1, so 144 gives 1.5; anything below 48 is held at 0.5.
  double scale = dpi / 96.0;
  return scale < 0.5 ? 0.5 : scale;
}

}  // namespace platform
