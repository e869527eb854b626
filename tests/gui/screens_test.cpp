// Monitor and window lists on real X servers: the virtual desktop's Xvfb with openbox, and an
// Xorg server with the dummy driver for two monitors (Xvfb reports only one).
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "core/screens.h"
#include "platform/screens.h"
#include "tests/support/test_process.h"
#include "tests/support/two_monitor_server.h"
#include "tests/support/wait_until.h"

namespace {

using ravik_core::Monitor;
using ravik_test::wait_until;

// Monitors as `xrandr --listmonitors` prints them, in its order.
std::vector<Monitor> xrandr_monitors(const std::string& display) {
  std::istringstream out(ravik_test::shell_output("DISPLAY=" + display + " xrandr --listmonitors"));
  static const std::regex line(R"(^\s*\d+: [+]?([*]?)\S+ (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))");
  std::vector<Monitor> found;
  std::string text;
  std::smatch m;
  while (std::getline(out, text)) {
    if (std::regex_search(text, m, line)) {
      found.push_back(
          {std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3]), m[1] == "*"});
    }
  }
  return found;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(RealMonitors, AreWhatTheServerReportsPrimaryFirst) {
  const char* display = getenv("DISPLAY");
  ASSERT_NE(display, nullptr) << "run inside scripts/desktop-env";
  std::vector<Monitor> reported = xrandr_monitors(display);
  ASSERT_FALSE(reported.empty());
  // Xvfb names no primary monitor; the first one stands in for it, as on Windows.
  bool named = std::any_of(reported.begin(), reported.end(), [](auto& m) { return m.primary; });
  if (!named) reported.front().primary = true;
  EXPECT_EQ(ravik_core::monitors(), ravik_core::monitor_list([&] {
              std::vector<platform::RawMonitor> raw;
              for (auto& m : reported) raw.push_back({m.x, m.y, m.w, m.h, m.primary});
              return raw;
            }()));
  EXPECT_TRUE(ravik_core::monitors().front().primary);
}

TEST(RealMonitors, TwoMonitorsComePrimaryFirstThenByX) {
  ravik_test::TwoMonitorServer server;
  std::string old = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  std::vector<Monitor> listed = ravik_core::monitors();
  setenv("DISPLAY", old.c_str(), 1);

  ASSERT_EQ(xrandr_monitors(server.display()).size(), 2u);
  EXPECT_EQ(listed, (std::vector<Monitor>{{1280, 0, 1920, 1080, true}, {0, 0, 1280, 1024, false}}));
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// Top-level windows the test opens under the window manager.
class TestWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(display_) << "run inside scripts/desktop-env";
  }

  // A mapped window whose title is set as _NET_WM_NAME (UTF-8) or, with legacy_name, only as
  // WM_NAME in Latin-1.
  Window open(const std::string& title, bool legacy_name = false) {
    Display* d = display_.get();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    if (legacy_name) {
      XStoreName(d, w, title.c_str());
    } else {
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                      XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()),
                      static_cast<int>(title.size()));
      XStoreName(d, w, "not this name");
    }
    XMapWindow(d, w);
    XFlush(d);
    return w;
  }

  Display* display() { return display_.get(); }
  std::string tag() const { return std::to_string(getpid()); }

  std::unique_ptr<Display, DisplayCloser> display_;
};

TEST_F(TestWindows, TitleWithBlanksAndAzerbaijaniLettersIsListedTrimmed) {
  std::string title = "  Bakı şəhəri — ğ ü ö ç " + tag() + "  ";
  std::string trimmed = "Bakı şəhəri — ğ ü ö ç " + tag();
  Window w = open(title);
  EXPECT_TRUE(wait_until([&] { return contains(ravik_core::windows_list(), trimmed); }))
      << "not listed: " << trimmed;
  // The recorder looks windows up by their exact title.
  EXPECT_EQ(platform::find_window_id(title), std::optional<std::uint64_t>(w));
  EXPECT_EQ(platform::find_window_id("Bakı " + tag() + " nobody"), std::nullopt);
}

TEST_F(TestWindows, LegacyLatin1NameIsListedInUtf8) {
  std::string latin1 = "Caf\xe9 cr\xe8me " + tag();
  open(latin1, true);
  std::string utf8 = "Café crème " + tag();
  EXPECT_TRUE(wait_until([&] { return contains(ravik_core::windows_list(), utf8); }));
}

TEST_F(TestWindows, MinimisedWindowIsLeftOut) {
  std::string kept = "Qalan pəncərə " + tag();
  std::string minimised = "Kiçildilmiş pəncərə " + tag();
  open(kept);
  Window w = open(minimised);
  ASSERT_TRUE(wait_until([&] {
    auto list = ravik_core::windows_list();
    return contains(list, kept) && contains(list, minimised);
  }));
  XIconifyWindow(display(), w, DefaultScreen(display()));
  XFlush(display());
  EXPECT_TRUE(wait_until([&] { return !contains(ravik_core::windows_list(), minimised); }));
  EXPECT_TRUE(contains(ravik_core::windows_list(), kept));
}

TEST_F(TestWindows, UnmappedWindowIsLeftOut) {
  std::string title = "Gizli pəncərə " + tag();
  Window w = open(title);
  ASSERT_TRUE(wait_until([&] { return contains(ravik_core::windows_list(), title); }));
  XUnmapWindow(display(), w);
  XFlush(display());
  EXPECT_TRUE(wait_until([&] { return !contains(ravik_core::windows_list(), title); }));
}

}  // namespace
