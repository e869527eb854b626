// The lists of what can be recorded on the desktop: monitors and top-level windows by title.
#pragma once

#include <string>
#include <vector>

#include "platform/screens.h"

namespace ravik_core {

// A whole monitor, taskbar included, in physical pixels of the virtual desktop.
struct Monitor {
  int x;
  int y;
  int w;
  int h;
  bool primary;

  bool operator==(const Monitor&) const = default;
};

// Most titles the window list offers.
inline constexpr std::size_t MAX_WINDOWS = 40;

// The monitors, primary first, then by x, then by y; never empty.
std::vector<Monitor> monitors();

// Titles of the windows that can be recorded, trimmed, without repeats, at most MAX_WINDOWS.
std::vector<std::string> windows_list();

// The rules of monitors() over an enumeration.
std::vector<Monitor> monitor_list(const std::vector<platform::RawMonitor>& found);

// The rules of windows_list() over an enumeration.
std::vector<std::string> window_titles(const std::vector<platform::RawWindow>& found);

}  // namespace ravik_core
