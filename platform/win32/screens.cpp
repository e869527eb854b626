// Monitors and top-level windows through user32.
#include "platform/screens.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* found = reinterpret_cast<std::vector<RawMonitor>*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof(MONITORINFO);
  if (GetMonitorInfoW(monitor, &info)) {
    // Coordinates are those of the virtual screen, negative to the left of or above the primary
    // monitor; right and bottom are exclusive, so left -1920 and right 0 give a width of 1920.
    const RECT& r = info.rcMonitor;
    found->push_back({r.left, r.top, r.right - r.left, r.bottom - r.top,
                      (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  // Goes on even when the query failed; that monitor is then just absent from the list.
  return TRUE;
}

// The window's text up to its first NUL, in UTF-8.
std::string window_text(HWND window) {
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, buffer.data(), length + 1);
  // The text may turn out shorter than the length reported beforehand; the extra zeroed element
  // guarantees a NUL to cut at.
  buffer.resize(buffer.find(L'\0'));
  return win32::narrow(buffer);
}

BOOL CALLBACK add_window(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<std::vector<RawWindow>*>(data);
  RawWindow entry;
  entry.visible = IsWindowVisible(window) != 0;
  entry.minimised = IsIconic(window) != 0;
  // Titles are read only where they can matter.
  if (entry.visible && !entry.minimised) entry.title = window_text(window);
  found->push_back(std::move(entry));
  return TRUE;
}

struct TitleSearch {
  std::string title;
  HWND found = nullptr;
};

// Compares whole titles, case included; FALSE ends the enumeration, so the first match is the one
// kept.
BOOL CALLBACK match_title(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TitleSearch*>(data);
  if (window_text(window) != search->title) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

std::vector<RawMonitor> enumerate_monitors() {
  std::vector<RawMonitor> found;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<RawWindow> enumerate_windows() {
  std::vector<RawWindow> found;
  EnumWindows(add_window, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::optional<std::uint64_t> find_window_id(const std::string& title) {
  TitleSearch search{title};
  EnumWindows(match_title, reinterpret_cast<LPARAM>(&search));
  // EnumWindows also returns FALSE when its callback stops it, so the stored handle, not the
  // return value, tells whether a title matched.
  if (!search.found) return std::nullopt;
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(search.found));
}

}  // namespace platform
