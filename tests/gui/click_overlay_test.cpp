// Click rings with real mouse presses in the virtual desktop, read back from the canvas and
// from the screen's pixels.
#include "app/click_overlay.h"

#include "app/aid_geometry.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool) clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tests/support/x_input.h"
#include "tk/command.h"
#include "tk/window.h"

using namespace tq_ravik;
using namespace std::chrono_literals;

namespace {

constexpr unsigned long YELLOW = 0xfacc15, BLUE = 0x38bdf8, KEY = 0x010203;

// One ring as the canvas holds it.
struct Ring {
  double cx, cy, r;
  std::string color;
  std::string width;
};

class ClickOverlayTest : public gui_test::TkDesktopTest {
 protected:
  void SetUp() override {
    TkDesktopTest::SetUp();
    input_.set_pointer_mapping({1, 2, 3});
    // Presses that pass through the overlay land here, not on the bare desktop, where the
    // window manager would open its menus and take the pointer.
    backdrop_ = tk::Window(tk_, "toplevel", ".", "backdrop", {"-background", "#203040"});
    backdrop_.wm({"overrideredirect", 1});
    backdrop_.wm({"geometry", "1920x1080+0+0"});
    ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return x_viewable(backdrop_.path()); }));
  }
  void TearDown() override {
    TkDesktopTest::TearDown();
    input_.set_pointer_mapping({1, 2, 3});
  }

  // An overlay of the test's main window, as the program opens it.
  ClickOverlay* open(platform::ScreenRect desktop = platform::virtual_screen()) {
    ClickOverlay* overlay = &root_.emplace<ClickOverlay>(desktop);
    std::string win = overlay->path();
    EXPECT_TRUE(
        gui_test::pump_until(tk_, [&] { return tk_.call("winfo", "viewable", win) == "1"; }));
    gui_test::pump_for(tk_, 50ms);
    return overlay;
  }

  std::vector<Ring> rings(const ClickOverlay& overlay) {
    std::vector<Ring> found;
    const std::string& c = overlay.canvas();
    if (tk_.call("winfo", "exists", c) != "1") return found;
    // Each ring step is a picture tagged with its colour, radius and line width.
    for (const std::string& item : tk_.call_list({c, "find", "withtag", "ring"})) {
      auto xy = tk_.call_list({c, "coords", item});
      auto tags = tk_.call_list({c, "gettags", item});
      if (tags.size() != 4) {
        ADD_FAILURE() << "ring tags: " << tags.size();
        continue;
      }
      found.push_back(Ring{std::stod(xy[0]), std::stod(xy[1]), std::stod(tags[2].substr(1)),
                           tags[1], tags[3].substr(1)});
    }
    return found;
  }

  // Waits until the canvas shows at least one ring and returns what it shows.
  std::vector<Ring> wait_for_rings(const ClickOverlay& overlay) {
    std::vector<Ring> found;
    gui_test::pump_until(
        tk_, [&] { return !(found = rings(overlay)).empty(); }, 10s);
    return found;
  }

  // The screen's pixels in a square around (x, y), as 0xRRGGBB.
  std::set<unsigned long> screen_colors(int x, int y, int half) {
    Display* d = input_.display();
    XImage* image = XGetImage(d, DefaultRootWindow(d), x - half, y - half, 2 * half + 1,
                              2 * half + 1, AllPlanes, ZPixmap);
    std::set<unsigned long> colors;
    for (int i = 0; i <= 2 * half; ++i)
      for (int j = 0; j <= 2 * half; ++j) colors.insert(XGetPixel(image, i, j) & 0xffffff);
    XDestroyImage(image);
    return colors;
  }

  unsigned long screen_pixel(int x, int y) { return *screen_colors(x, y, 0).begin(); }

  // Whether the X server has the Tk window on the screen (Tk may not have sent the map yet).
  bool x_viewable(const std::string& path) {
    if (tk_.call("winfo", "exists", path) != "1") return false;
    return input_.viewable(std::stoul(tk_.call("winfo", "id", path), nullptr, 0));
  }

  tk::Window backdrop_;
};

TEST_F(ClickOverlayTest, PrimaryPressDrawsYellowAndSecondaryBlueAtThePointer) {
  struct Case {
    int button;
    int x, y;
    const char* color;
  };
  auto overlay = open();
  for (Case c : {Case{1, 500, 400, "#facc15"}, Case{3, 900, 300, "#38bdf8"}}) {
    input_.move(c.x, c.y);
    input_.button_down(c.button);
    auto found = wait_for_rings(*overlay);
    input_.button_up(c.button);
    ASSERT_EQ(found.size(), 1u) << "button " << c.button;
    EXPECT_EQ(found[0].cx, c.x);
    EXPECT_EQ(found[0].cy, c.y);
    EXPECT_EQ(found[0].color, c.color);
    gui_test::pump_until(tk_, [&] { return rings(*overlay).empty(); });
  }
}

TEST_F(ClickOverlayTest, SwappedButtonsSwapTheColours) {
  input_.set_pointer_mapping({3, 2, 1});
  auto overlay = open();
  struct Case {
    int physical_button;
    const char* color;
  };
  for (Case c : {Case{1, "#38bdf8"}, Case{3, "#facc15"}}) {
    input_.move(700, 700);
    input_.button_down(c.physical_button);
    auto found = wait_for_rings(*overlay);
    input_.button_up(c.physical_button);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].color, c.color) << "physical button " << c.physical_button;
    gui_test::pump_until(tk_, [&] { return rings(*overlay).empty(); });
  }
}

// Eight steps, one ring at a time: radii 12 to 40, outlines 5 to 2, then nothing.
TEST_F(ClickOverlayTest, OnePressAnimatesEightStepsOneRingAtATime) {
  auto overlay = open();
  input_.move(600, 500);
  input_.button_down(1);
  std::vector<std::pair<double, std::string>> steps;
  size_t most_at_once = 0;
  bool started = false;
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] {
    auto now = rings(*overlay);
    most_at_once = std::max(most_at_once, now.size());
    for (const Ring& r : now) {
      if (steps.empty() || steps.back().first != r.r) steps.emplace_back(r.r, r.width);
    }
    if (!started && !now.empty()) input_.button_up(1);
    started = started || !now.empty();
    return started && now.empty();
  }));
  std::vector<std::pair<double, std::string>> expected = {
      {12, "5"}, {16, "5"}, {20, "4"}, {24, "4"}, {28, "3"}, {32, "3"}, {36, "2"}, {40, "2"}};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(most_at_once, 1u);
}

// Press and release between two polls: the overlay never sees the button down. (The event
// loop runs only between the test's steps, so no poll falls between the two.)
TEST_F(ClickOverlayTest, PressAndReleaseBetweenTwoPollsDrawNothing) {
  auto overlay = open();
  input_.move(500, 500);
  input_.click(1);
  input_.click(3);
  gui_test::pump_for(tk_, 300ms);
  EXPECT_TRUE(rings(*overlay).empty());
}

// Both buttons down within one poll: a yellow and a blue ring at the same point.
TEST_F(ClickOverlayTest, BothButtonsInOnePollDrawTwoRings) {
  auto overlay = open();
  input_.move(800, 200);
  input_.button_down(1);
  input_.button_down(3);
  auto found = wait_for_rings(*overlay);
  ASSERT_EQ(found.size(), 2u);
  std::set<std::string> colors{found[0].color, found[1].color};
  EXPECT_EQ(colors, (std::set<std::string>{"#facc15", "#38bdf8"}));
  EXPECT_EQ(found[0].cx, found[1].cx);
  EXPECT_EQ(found[0].cy, found[1].cy);
}

// A button already down when the overlay opens counts as a press at the first poll.
TEST_F(ClickOverlayTest, ButtonDownBeforeOpeningDrawsAtTheFirstPoll) {
  input_.move(300, 700);
  input_.button_down(1);
  auto* overlay = &root_.emplace<ClickOverlay>();
  auto found = rings(*overlay);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cx, 300);
}

TEST_F(ClickOverlayTest, HeldButtonDrawsOneRingAndReleaseNone) {
  auto overlay = open();
  input_.move(400, 600);
  input_.button_down(1);
  ASSERT_FALSE(wait_for_rings(*overlay).empty());
  int rings_seen = 0;
  bool was_empty = false;
  // Runs the event loop for `duration`, counting every ring that appears after none showed.
  auto count_new_rings = [&](std::chrono::milliseconds duration) {
    gui_test::pump_until(
        tk_,
        [&] {
          bool empty = rings(*overlay).empty();
          if (was_empty && !empty) ++rings_seen;
          was_empty = empty;
          return false;
        },
        duration);
  };
  count_new_rings(600ms);
  input_.button_up(1);
  count_new_rings(300ms);
  EXPECT_EQ(rings_seen, 0) << "no ring after the first one";
}

// The overlay shows nothing but its rings: the desktop below stays visible (and recorded).
TEST_F(ClickOverlayTest, OnlyTheRingIsOnTheScreen) {
  tk::Window below(tk_, "toplevel", ".", "below", {"-background", "#00ff00"});
  below.wm({"overrideredirect", 1});
  below.wm({"geometry", "400x400+800+300"});
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return screen_pixel(1000, 500) == 0x00ff00; }));

  auto overlay = open();
  gui_test::pump_for(tk_, 100ms);
  EXPECT_EQ(screen_colors(1000, 500, 60), (std::set<unsigned long>{0x00ff00}))
      << "the overlay hides nothing before a press";

  // Every picture of the screen during the whole animation shows only yellow ring pixels and
  // the green window below: never the transparent colour, never a dark flash.
  input_.move(1000, 500);
  input_.button_down(1);
  std::set<unsigned long> seen;
  bool ring_started = false;
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] {
    std::set<unsigned long> now = screen_colors(1000, 500, 45);
    seen.insert(now.begin(), now.end());
    ring_started = ring_started || now.count(YELLOW);
    return ring_started && !now.count(YELLOW);
  }));
  input_.button_up(1);
  // The ring's smooth edge runs from yellow into its darkened band; nothing else shows.
  const unsigned long band = 0xa2850e;  // "#facc15" 35 % of the way to black
  for (unsigned long color : seen) {
    if (color == 0x00ff00) continue;
    for (int shift : {16, 8, 0}) {
      const long c = (color >> shift) & 0xff, hi = (YELLOW >> shift) & 0xff,
                 lo = (band >> shift) & 0xff;
      EXPECT_TRUE(c >= std::min(lo, hi) - 2 && c <= std::max(lo, hi) + 2)
          << std::hex << color << " is neither the ring, its edge nor the window below";
    }
  }
  EXPECT_TRUE(seen.count(YELLOW));
  EXPECT_EQ(seen.count(KEY), 0u) << "the transparent colour never shows";
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return rings(*overlay).empty(); }));
  gui_test::pump_for(tk_, 50ms);
  EXPECT_EQ(screen_colors(1000, 500, 45), (std::set<unsigned long>{0x00ff00}));
}

// The window's shape, which is what the screen shows of it, goes from each step's ring straight
// to the next one's: it is empty only once the animation has ended. A shape left empty
// between two steps is a moment in which a picture of the screen (a frame of the recording)
// shows no ring.
TEST_F(ClickOverlayTest, TheShapeHoldsARingFromTheFirstStepToTheLast) {
  auto overlay = open();
  std::unique_ptr<Display, int (*)(Display*)> watcher(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_TRUE(watcher);
  int shape_events = 0, shape_errors = 0;
  ASSERT_TRUE(XShapeQueryExtension(watcher.get(), &shape_events, &shape_errors));
  const Window top = static_cast<Window>(
      platform::win_hwnd(std::stoul(tk_.call("winfo", "id", overlay->path()), nullptr, 0)));
  XShapeSelectInput(watcher.get(), top, ShapeNotifyMask);
  XSync(watcher.get(), False);

  input_.move(700, 400);
  input_.button_down(1);
  ASSERT_FALSE(wait_for_rings(*overlay).empty());
  input_.button_up(1);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return rings(*overlay).empty(); }));

  // Whether each bounding shape the window took was empty, in order.
  XSync(watcher.get(), False);
  std::vector<bool> empty;
  while (XPending(watcher.get())) {
    XEvent event;
    XNextEvent(watcher.get(), &event);
    if (event.type != shape_events + ShapeNotify) continue;
    const auto& shape = reinterpret_cast<const XShapeEvent&>(event);
    if (shape.kind == ShapeBounding) empty.push_back(shape.width == 0 || shape.height == 0);
  }
  ASSERT_GE(empty.size(), static_cast<std::size_t>(RING_STEPS)) << "a shape per step";
  EXPECT_EQ(std::count(empty.begin(), empty.end(), true), 1) << ::testing::PrintToString(empty);
  EXPECT_TRUE(empty.back()) << "the shape is empty once the animation has ended";
}

// The ring's middle shows what is below while the ring is on the screen.
TEST_F(ClickOverlayTest, RingMiddleShowsWhatIsBelow) {
  tk::Window below(tk_, "toplevel", ".", "below", {"-background", "#00ff00"});
  below.wm({"overrideredirect", 1});
  below.wm({"geometry", "400x400+800+300"});
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return screen_pixel(1000, 500) == 0x00ff00; }));
  open();
  input_.move(1000, 500);
  input_.button_down(1);
  ASSERT_TRUE(
      gui_test::pump_until(tk_, [&] { return screen_colors(1000, 500, 45).count(YELLOW); }));
  EXPECT_EQ(screen_colors(1000, 500, 5), (std::set<unsigned long>{0x00ff00}));
  input_.button_up(1);
}

// Each step's shape covers exactly the pixels the canvas paints for that ring: compared with
// the same ring on an unshaped canvas, no pixel is cut off and none of the key colour shows.
TEST_F(ClickOverlayTest, ShapeHoldsExactlyTheDrawnRing) {
  auto make = [&](const char* stem, int x) {
    tk::Window top(tk_, "toplevel", ".", stem, {"-background", ClickOverlay::KEY});
    top.wm({"overrideredirect", 1});
    top.wm({"geometry", "120x120+" + std::to_string(x) + "+100"});
    return top;
  };
  tk::Window plain = make("plain", 100);
  tk::Window shaped = make("shaped", 400);
  tk::Window plain_canvas(tk_, "canvas", plain.path(), "c",
                          {"-background", ClickOverlay::KEY, "-highlightthickness", 0});
  tk::Window shaped_canvas(tk_, "canvas", shaped.path(), "c",
                           {"-background", ClickOverlay::KEY, "-highlightthickness", 0});
  plain_canvas.pack({"-fill", "both", "-expand", 1});
  shaped_canvas.pack({"-fill", "both", "-expand", 1});
  tk_.update_idletasks();
  platform::NativeHandle handle =
      std::stoul(tk_.call("winfo", "id", shaped_canvas.path()), nullptr, 0);

  // Which pixels of a 120 x 120 square differ from its background.
  auto painted = [&](int left, unsigned long background) {
    Display* d = input_.display();
    XImage* image = XGetImage(d, DefaultRootWindow(d), left, 100, 120, 120, AllPlanes, ZPixmap);
    std::vector<bool> mask;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        mask.push_back((XGetPixel(image, x, y) & 0xffffff) != background);
    XDestroyImage(image);
    return mask;
  };
  for (int step = 0; step < 8; ++step) {
    RingStep size = ring_step(step);
    int r = size.radius;
    for (tk::Window* c : {&plain_canvas, &shaped_canvas}) {
      c->command({"delete", "all"});
      c->command({"create", "oval", 60 - r, 60 - r, 60 + r, 60 + r, "-outline", "#facc15", "-width",
                  size.width, "-fill", ""});
    }
    platform::show_only_outlines(handle, {{60 - r, 60 - r, 60 + r, 60 + r, size.width}});
    std::vector<bool> expected, got;
    EXPECT_TRUE(gui_test::pump_until(
        tk_,
        [&] {
          expected = painted(100, KEY);
          got = painted(400, 0x203040);
          return std::count(expected.begin(), expected.end(), true) > 0 && expected == got;
        },
        5s))
        << "step " << step << ": " << std::count(expected.begin(), expected.end(), true)
        << " pixels drawn, " << std::count(got.begin(), got.end(), true) << " shown";
  }
}

TEST_F(ClickOverlayTest, BlueRingOnTheScreen) {
  open();
  input_.move(300, 300);
  input_.button_down(3);
  ASSERT_TRUE(gui_test::pump_until(
      tk_, [&] { return screen_colors(300, 300, 45).count(BLUE); }, 10s));
  input_.button_up(3);
}

TEST_F(ClickOverlayTest, ClickPassesThroughToAButtonBelow) {
  int pressed = 0;
  tk::Command count(tk_, [&] { ++pressed; });
  tk::Window below(tk_, "toplevel", ".", "below", {});
  below.wm({"overrideredirect", 1});
  below.wm({"geometry", "200x100+500+500"});
  tk::Window button(tk_, "button", below.path(), "b", {"-text", "OK", "-command", count.name()});
  button.pack({"-fill", "both", "-expand", 1});
  ASSERT_TRUE(gui_test::pump_until(
      tk_, [&] { return tk_.call("winfo", "viewable", button.path()) == "1"; }));

  auto overlay = open();
  input_.move(600, 550);
  input_.button_down(1);
  EXPECT_FALSE(wait_for_rings(*overlay).empty()) << "the press draws its ring";
  input_.button_up(1);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return pressed == 1; }));
}

// The canvas point of a press is the screen point less the desktop's origin.
TEST_F(ClickOverlayTest, RingsSitAtScreenPointsOnAnOffsetDesktop) {
  auto overlay = open(platform::ScreenRect{-1920, -100, 3840, 1180});
  input_.move(500, 400);
  input_.button_down(1);
  auto found = wait_for_rings(*overlay);
  input_.button_up(1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cx, 500 + 1920);
  EXPECT_EQ(found[0].cy, 400 + 100);
}

TEST_F(ClickOverlayTest, NothingAfterDestroy) {
  ui::Ref overlay(*open());
  std::string win = overlay.get()->path();
  std::string canvas = overlay.get()->canvas();
  overlay.get()->destroy();
  EXPECT_FALSE(overlay);
  EXPECT_EQ(tk_.call("winfo", "exists", win), "0");
  input_.move(500, 500);
  input_.click(1);
  gui_test::pump_for(tk_, 300ms);
  EXPECT_EQ(tk_.call("winfo", "exists", canvas), "0") << "no poll drew anything again";
}

// The ring's pending steps stop with the window; none runs on the gone canvas.
TEST_F(ClickOverlayTest, DestroyWhileARingAnimates) {
  ClickOverlay* overlay = open();
  input_.move(500, 500);
  input_.button_down(1);
  ASSERT_FALSE(wait_for_rings(*overlay).empty());
  input_.button_up(1);
  overlay->destroy();
  gui_test::pump_for(tk_, 600ms);
  EXPECT_TRUE(root_.children().empty());
}

}  // namespace
