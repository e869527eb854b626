// What the desktop holds: its monitors and its top-level windows, as the system reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One monitor's full rectangle in physical pixels of the virtual desktop.
struct RawMonitor {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool primary = false;
};

// One top-level window. The title (UTF-8, up to its first NUL) is read only for windows that
// are visible and not minimised; it stays empty for the others.
struct RawWindow {
  bool visible = false;
  bool minimised = false;
  std::string title;
};

// Every monitor the system describes, in its enumeration order; a monitor whose description
// cannot be read is left out, and a failing enumeration gives what it found so far.
std::vector<RawMonitor> enumerate_monitors();

// Every top-level window in the system's order; empty when the desktop cannot be asked.
std::vector<RawWindow> enumerate_windows();

// The native id of the first top-level window whose title is exactly title, or nothing.
std::optional<std::uint64_t> find_window_id(const std::string& title);

}  // namespace platform
