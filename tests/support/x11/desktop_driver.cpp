/*
 * Plays a user at an X desktop and looks at the result from outside the program under test. Input
 * and window searches go through xdotool, window state through xwininfo and pictures through
 * import, each as a shell command whose printed text is parsed here; only the close request talks
 * to the X server directly. Where a window tool prints nothing, the parsers answer with an empty
 * list, -1 or false, while a failed screenshot throws. Facts about processes are read from /proc.
 */
#include "tests/support/desktop_driver.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_process.h"

namespace ravik_test {
namespace {

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which closes the quoting, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string command_line(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + quoted(w);
  return line;
}

// The number after "label" on a line of `text`, or -1.
int number_after(const std::string& text, const std::string& label) {
  auto at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(text.substr(at + label.size()));
}

}  // namespace

// Error output is thrown away, so a failed command and a search without a match both give empty
// text.
std::string xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> words{"xdotool"};
  words.insert(words.end(), args.begin(), args.end());
  return shell_output(command_line(words) + " 2>/dev/null");
}

// `field` goes to xdotool as an option of its own, just before the pattern. The ids come back as
// decimal numbers, and reading stops at the first word that is not one.
std::vector<unsigned long> find_windows(const std::string& regex, bool only_visible,
                                        const std::string& field) {
  std::vector<std::string> args{"search"};
  if (only_visible) args.push_back("--onlyvisible");
  args.insert(args.end(), {field, regex});
  std::istringstream out(xdotool(args));
  std::vector<unsigned long> ids;
  for (unsigned long id; out >> id;) ids.push_back(id);
  return ids;
}

// Searches at least once, even with a timeout of 0, and counts visible windows only. When several
// match, the first one xdotool lists is taken.
std::optional<unsigned long> wait_for_window(const std::string& regex, double timeout_s,
                                             const std::string& field) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    std::vector<unsigned long> ids = find_windows(regex, true, field);
    if (!ids.empty()) return ids.front();
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Asks as a window manager does when the user clicks the close button: the program gets a
// WM_DELETE_WINDOW message and decides itself what to do, whereas killing the client would skip
// its own closing steps.
void send_close_request(unsigned long window) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) throw std::runtime_error("no X display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window.
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XSync(display.get(), False);
}

void activate(unsigned long window) {
  xdotool({"windowactivate", "--sync", std::to_string(window)});
}

// A window that no longer exists yields no text and so counts as not viewable; a mapped window
// inside an unmapped parent does too.
bool viewable(unsigned long window) {
  std::string info = shell_output("xwininfo -id " + std::to_string(window) + " 2>/dev/null");
  return info.find("Map State: IsViewable") != std::string::npos;
}

// Waiting for `shown` = false therefore also succeeds when the window has been destroyed.
bool wait_viewable(unsigned long window, bool shown, double timeout_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (viewable(window) != shown) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Position and size are in pixels of the root window, the same coordinates screenshot() and
// click_at() take. When the window is gone all four numbers are -1.
ScreenBox window_box(unsigned long window) {
  std::string info = shell_output("xwininfo -id " + std::to_string(window) + " 2>/dev/null");
  return ScreenBox{number_after(info, "Absolute upper-left X:"),
                   number_after(info, "Absolute upper-left Y:"), number_after(info, "Width:"),
                   number_after(info, "Height:")};
}

// `color` is "#rrggbb", matched exactly. The place returned is the mean of all matching pixels,
// rounded down: matches at x = 10 and x = 13 give 11. With several patches of the colour it may
// lie on none of them.
Picture::Found Picture::find(const std::string& color) const {
  const int r = std::stoi(color.substr(1, 2), nullptr, 16);
  const int g = std::stoi(color.substr(3, 2), nullptr, 16);
  const int b = std::stoi(color.substr(5, 2), nullptr, 16);
  Found found;
  // A 2560 × 1440 picture of a single colour sums x to about 4.7 billion, more than a 32-bit int
  // holds.
  long long sx = 0, sy = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * w + x)];
      if (p[0] == r && p[1] == g && p[2] == b) {
        ++found.count;
        sx += x;
        sy += y;
      }
    }
  }
  if (found.count) {
    found.x = static_cast<int>(sx / found.count);
    found.y = static_cast<int>(sy / found.count);
  }
  return found;
}

// The point must lie inside the picture. The digits are lower case, and 8 characters hold "#", six
// digits and the terminator. Pixels are stored row by row, three bytes each: in a picture 100
// wide, (5, 2) starts at byte 3 * 205 = 615.
std::string Picture::color_at(int x, int y) const {
  const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * w + x)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
  return text;
}

// Reads a binary PPM: the text "P6", width, height and largest value, then the raw pixels. The
// picture's size comes from that header, not from `box`.
Picture screenshot(const ScreenBox& box) {
  std::string ppm = shell_output("import -silent -window root -crop " + std::to_string(box.w) +
                                 "x" + std::to_string(box.h) + "+" + std::to_string(box.x) + "+" +
                                 std::to_string(box.y) + " +repage -depth 8 ppm:-");
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  Picture picture;
  in >> magic >> picture.w >> picture.h >> max;
  // Exactly one blank separates the header from the pixels; left unread, it would shift every
  // colour by a byte.
  in.get();
  if (magic != "P6" || max != 255) throw std::runtime_error("screenshot failed");
  picture.rgb.resize(static_cast<std::size_t>(picture.w) * picture.h * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<long>(picture.rgb.size()));
  return picture;
}

void save_screen(const std::string& png_path) {
  shell_output("import -silent -window root " + quoted(png_path));
}

void click_at(int x, int y) {
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// Moves in ten steps with the button held, so the program sees a drag pass over the points
// between. Multiplying before dividing keeps the steps even and ends exactly on the target: from
// 100 to 250, step 3 is at 145.
void drag(int x0, int y0, int x1, int y1) {
  xdotool({"mousemove", "--sync", std::to_string(x0), std::to_string(y0), "mousedown", "1"});
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    xdotool({"mousemove", "--sync", std::to_string(x0 + (x1 - x0) * i / steps),
             std::to_string(y0 + (y1 - y0) * i / steps)});
  }
  xdotool({"mouseup", "1"});
}

void press_keys(const std::string& combination) {
  xdotool({"key", combination});
}

// `name` is compared with the kernel's short process name, which Linux cuts to 15 characters. The
// start time is in seconds since boot, on the same clock as boot_clock_s(), so the difference of
// the two is the child's age.
std::vector<ChildSeen> children_named(int parent, const std::string& name) {
  std::vector<ChildSeen> found;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read: its file then reads as nothing.
    std::string stat;
    if (FILE* file = std::fopen(("/proc/" + pid + "/stat").c_str(), "r")) {
      char buffer[1024];
      stat.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
      std::fclose(file);
    }
    // The name may itself hold parentheses, so it ends at the last one.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != name) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    // After the name: state (field 3), ppid (4), ..., starttime (22).
    if (fields.size() < 20 || std::stoi(fields[1]) != parent) continue;
    // Field n stands at index n - 3, so the start time is at 19. At 100 ticks a second, 12345
    // ticks are 123.45 s.
    found.push_back({std::stoi(pid), std::stod(fields[19]) / ticks});
  }
  closedir(proc);
  return found;
}

// CLOCK_BOOTTIME also counts time spent suspended, as the start times in /proc do; CLOCK_MONOTONIC
// would fall behind them.
double boot_clock_s() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Each entry of the fd folder is a link to the open file. False also when the process has ended or
// its folder may not be read.
bool holds_file_open(int pid, const std::string& suffix) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (!fds) return false;
  bool held = false;
  while (dirent* entry = readdir(fds)) {
    char target[4096];
    const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target);
    // readlink writes no terminator, so the text is cut by the returned length. It fails on "."
    // and "..", which are not links.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).ends_with(suffix)) held = true;
  }
  closedir(fds);
  return held;
}

// ffprobe prints bare key=value lines, the streams' and the container's in one run. Each stream
// adds its kind, while a later width or height replaces an earlier one. If ffprobe prints nothing,
// the result keeps its defaults.
MediaInfo probe_media(const std::string& path) {
  std::istringstream out(shell_output(
      "ffprobe -v error -show_entries stream=codec_type,width,height:format=duration -of "
      "default=noprint_wrappers=1 " +
      quoted(path)));
  MediaInfo info;
  for (std::string line; std::getline(out, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_type") info.stream_kinds.push_back(value);
    // "N/A" stands for a value ffprobe does not know; std::stoi would throw on it.
    if (key == "width" && value != "N/A") info.width = std::stoi(value);
    if (key == "height" && value != "N/A") info.height = std::stoi(value);
    if (key == "duration" && value != "N/A") info.duration_s = std::stod(value);
  }
  return info;
}

}  // namespace ravik_test
