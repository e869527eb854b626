// Driving the real program in the virtual desktop from outside, as a user would: windows are
// found and clicked with xdotool, looked at through the X server (xwininfo, screenshots) and
// its child processes through /proc. Nothing here talks to the program's own code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravik_test {

// Runs `xdotool` with the arguments (each quoted for the shell); what it printed.
std::string xdotool(const std::vector<std::string>& args);

// Window ids whose title (or with `field` "--class", class) matches the extended regular
// expression, only those on screen when `only_visible`.
std::vector<unsigned long> find_windows(const std::string& regex, bool only_visible = true,
                                        const std::string& field = "--name");

// Polls until a window on screen matches; its id, or nothing after `timeout_s`.
std::optional<unsigned long> wait_for_window(const std::string& regex, double timeout_s = 60,
                                             const std::string& field = "--name");

// What a window manager's close button does: asks the window's program to close it
// (WM_DELETE_WINDOW), also while the window is hidden.
void send_close_request(unsigned long window);

// Gives the window the keyboard focus through the window manager.
void activate(unsigned long window);

// Whether the window is on screen (mapped and all its ancestors mapped).
bool viewable(unsigned long window);

// Polls until the window's visibility is `shown`; false after `timeout_s`.
bool wait_viewable(unsigned long window, bool shown, double timeout_s = 60);

// Where a window is on the screen, and its inside size, in pixels.
struct ScreenBox {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};
ScreenBox window_box(unsigned long window);

// A picture of part of the screen, 8-bit RGB.
struct Picture {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> rgb;

  // The middle of the pixels of exactly this colour ("#rrggbb") and how many there are.
  struct Found {
    int count = 0;
    int x = 0;
    int y = 0;
  };
  Found find(const std::string& color) const;
  std::string color_at(int x, int y) const;
};
Picture screenshot(const ScreenBox& box);
// Saves the whole screen as a PNG file (for looking at a test's moment afterwards).
void save_screen(const std::string& png_path);

// Pointer and keyboard through the X server's test extension.
void click_at(int x, int y);
void drag(int x0, int y0, int x1, int y1);
void press_keys(const std::string& combination);

// A child process of `parent` (ffmpeg under the program): its id and when it started, in
// seconds on the boot-time clock (to 10 ms).
struct ChildSeen {
  int pid = 0;
  double started_s = 0;
  bool operator==(const ChildSeen&) const = default;
};
std::vector<ChildSeen> children_named(int parent, const std::string& name);

// The boot-time clock in seconds, the clock of ChildSeen::started_s.
double boot_clock_s();

// Whether the process holds a file open whose path ends with `suffix`. ffmpeg opens its output
// file only once its inputs are open, right before it takes the first frame: on a busy machine
// that can be seconds after the process started.
bool holds_file_open(int pid, const std::string& suffix);

// What ffprobe tells of a media file.
struct MediaInfo {
  std::vector<std::string> stream_kinds;  // "video", "audio" in stream order
  double duration_s = 0;
  int width = 0;
  int height = 0;
};
MediaInfo probe_media(const std::string& path);

}  // namespace ravik_test
