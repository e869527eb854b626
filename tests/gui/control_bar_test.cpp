// The floating control bar in the virtual desktop: placement, ticks, dragging and buttons,
// with real pointer events.
#include "app/control_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/aid_geometry.h"
#include "app/ui/ui.h"
#include "tests/gui/gui_support.h"
#include "tests/support/x_input.h"
#include "tk/photo.h"

using namespace tq_ravik;
using namespace std::chrono_literals;

namespace {

// Drives a real ControlBar with Tk's event loop and X pointer events, and checks what Tk and the
// bar's accessors then report. The bar reads the recorder's state from status_ through the
// callbacks of links(), and its buttons only count in pauses_ and stops_. A test therefore assigns
// status_ or sends input, then pumps the event loop until the bar has caught up, as ticks and
// clicks are handled only while the loop runs. Each test starts with a withdrawn main window and
// ends by failing on any error a Tk callback raised.
class ControlBarTest : public ::testing::Test {
 protected:
  void SetUp() override { tk_.call("wm", "withdraw", "."); }
  void TearDown() override {
    // A test that stopped in the middle of a drag may leave the button down, which would spoil the
    // next test's input.
    input_.button_up(1);
    errors_.expect_none();
  }

  // The callbacks capture the fixture and look at status_ at call time, so assigning status_ is
  // enough to change what an open bar sees next.
  ControlBarLinks links() {
    return ControlBarLinks{[this] { return status_; }, [this] { ++pauses_; }, [this] { ++stops_; }};
  }

  // A bar of the test's main window, as the program opens it.
  ControlBar* open(platform::ScreenRect near = {0, 0, 1920, 1080}) {
    ControlBar* bar = &root_.emplace<ControlBar>(near, links());
    std::string win = bar->path();
    // Asks the X server over the input connection, since pointer events reach the bar only once it
    // is viewable there. Base 0 lets stoul take the "0x..." form of Tk's window id. On a timeout
    // the failure is recorded and the bar is still returned.
    EXPECT_TRUE(gui_test::pump_until(tk_, [&] {
      return input_.viewable(std::stoul(tk_.call("winfo", "id", win), nullptr, 0));
    }));
    return bar;
  }

  std::string option(const std::string& path, const std::string& name) {
    return tk_.call(path, "cget", name);
  }

  // Screen position of the middle of a widget.
  std::pair<int, int> middle_of(const std::string& path) {
    return {tk_.call_int({"winfo", "rootx", path}) + tk_.call_int({"winfo", "width", path}) / 2,
            tk_.call_int({"winfo", "rooty", path}) + tk_.call_int({"winfo", "height", path}) / 2};
  }

  std::pair<int, int> bar_position(const ControlBar& bar) {
    return {tk_.call_int({"winfo", "rootx", bar.path()}),
            tk_.call_int({"winfo", "rooty", bar.path()})};
  }

  // Has to come before tk_, which is taken from it: members are initialised in declaration order.
  ui::Root root_{ui::Root::Options{.scale = 1.0}};
  tk::Interp& tk_ = root_.interp();
  ravik_test::XInput input_;
  gui_test::CallbackErrors errors_;
  // Empty means there is no recorder, which is how every test starts.
  std::optional<RecordingStatus> status_;
  int pauses_ = 0;
  int stops_ = 0;
};

TEST_F(ControlBarTest, PlacedOnTheRectangleAsTheRuleSays) {
  struct Case {
    platform::ScreenRect near;
  };
  // The origin, a monitor above, a monitor to the left, and a shifted rectangle with an odd width,
  // where halving has to round.
  for (platform::ScreenRect near :
       {platform::ScreenRect{0, 0, 1920, 1080}, platform::ScreenRect{0, -1080, 1920, 1080},
        platform::ScreenRect{-1920, 0, 1920, 1080}, platform::ScreenRect{300, 200, 801, 600}}) {
    auto bar = open(near);
    int width = tk_.call_int({"winfo", "reqwidth", bar->path()});
    // The expected place comes from the program's own rule, so this checks that the window obeys
    // the rule, not the rule itself.
    BarPosition at = control_bar_position(near.x, near.y, near.w, width);
    std::string geometry = tk_.call("wm", "geometry", bar->path());
    // Tk answers "WxH+X+Y", so only the end of the text holds the position.
    EXPECT_TRUE(geometry.ends_with(position_text(at.x, at.y))) << geometry;
    EXPECT_EQ(bar_position(*bar), (std::pair{at.x, at.y})) << geometry;
    bar->destroy();
  }
}

TEST_F(ControlBarTest, LeftMonitorGeometryText) {
  auto bar = open({-1920, 0, 1920, 1080});
  int width = tk_.call_int({"winfo", "reqwidth", bar->path()});
  // The sign of the number follows the "+": a bar 100 wide gives -1920 + 960 - 50 = -1010, hence
  // "+-1010+6". A bare "-1010" would mean a distance from the right edge to Tk.
  std::string expected = "+" + std::to_string(-1920 + 960 - width / 2) + "+6";
  EXPECT_TRUE(tk_.call("wm", "geometry", bar->path()).ends_with(expected));
  // Makes sure the expected text really has a negative x, or the test would prove nothing.
  EXPECT_EQ(expected.substr(0, 2), "+-");
}

TEST_F(ControlBarTest, LooksAsSpecified) {
  auto bar = open();
  EXPECT_EQ(option(bar->path(), "-background"), "#111311");
  EXPECT_EQ(tk_.call("wm", "overrideredirect", bar->path()), "1");
  // With status_ empty, these are the texts and colour the bar is built with.
  EXPECT_EQ(bar->time_text(), "00:00");
  EXPECT_EQ(bar->pause_text(), "Fasilə");
  EXPECT_EQ(bar->dot_color(), "#dc2626");
  // Left to right: dot, time, pause, stop.
  std::vector<int> xs;
  for (const std::string& path : {bar->dot(), bar->time(), bar->pause_button(), bar->stop_button()})
    xs.push_back(tk_.call_int({"winfo", "x", path}));
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
  // The buttons draw no focus ring.
  for (const std::string& path : {bar->pause_button(), bar->stop_button()}) {
    EXPECT_EQ(option(path, "-highlightthickness"), "0") << path;
  }
}

// The dot is round: its picture is red in the middle and the bar's colour in the corners.
TEST_F(ControlBarTest, TheDotIsRound) {
  auto bar = open();
  tk_.update();
  std::string image;
  for (const std::string& item : tk_.call_list({bar->dot(), "find", "all"}))
    if (tk_.call(bar->dot(), "type", item) == "image")
      image = tk_.call(bar->dot(), "itemcget", item, "-image");
  ASSERT_FALSE(image.empty());
  tk::Pixels dot = tk::read_photo(tk_, image);
  ASSERT_GE(dot.width, 8);
  EXPECT_EQ(dot.at(dot.width / 2, dot.height / 2)[3], 255);
  EXPECT_EQ((std::vector<int>{dot.at(dot.width / 2, dot.height / 2)[0],
                              dot.at(dot.width / 2, dot.height / 2)[1],
                              dot.at(dot.width / 2, dot.height / 2)[2]}),
            (std::vector<int>{0xdc, 0x26, 0x26}));
  // The corners are opaque pixels painted in the background colour, not transparent ones, so they
  // must equal the canvas's own background.
  const std::string under = tk_.call(bar->dot(), "cget", "-background");
  for (auto [x, y] : {std::pair{0, 0}, std::pair{dot.width - 1, dot.height - 1}}) {
    const std::uint8_t* corner = dot.at(x, y);
    // Room for "#", six hex digits and the terminating zero.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", corner[0], corner[1], corner[2]);
    EXPECT_EQ(colour, under) << x << "," << y;
    EXPECT_EQ(corner[3], 255);
  }
}

// "Fasilə" and "Davam" take the same room: neither the bar nor a button moves or grows.
TEST_F(ControlBarTest, NothingMovesWhenThePauseTextChanges) {
  status_ = RecordingStatus{.elapsed_s = 5};
  auto bar = open();
  tk_.update();
  auto layout = [&] {
    std::vector<int> numbers = {tk_.call_int({"winfo", "width", bar->path()}),
                                tk_.call_int({"winfo", "reqwidth", bar->path()})};
    for (const std::string& path :
         {bar->dot(), bar->time(), bar->pause_button(), bar->stop_button()}) {
      numbers.push_back(tk_.call_int({"winfo", "x", path}));
      numbers.push_back(tk_.call_int({"winfo", "width", path}));
    }
    return numbers;
  };
  const std::vector<int> recording = layout();
  // The longer time "1:02:05" is tried together with the other button text, so the time's widget
  // must not grow either.
  status_ = RecordingStatus{.paused = true, .elapsed_s = 3725};
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return bar->pause_text() == "Davam"; }));
  // Lets pending layout work finish, so that a late resize would show in the numbers.
  tk_.update();
  EXPECT_EQ(layout(), recording) << "paused, 1:02:05";
  status_ = RecordingStatus{.elapsed_s = 3726};
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return bar->pause_text() == "Fasilə"; }));
  tk_.update();
  EXPECT_EQ(layout(), recording) << "recording again";
}

// The first tick shows the dark phase, then the dot changes at every tick while recording;
// paused it is amber with "Davam"; after a resume it starts dark again.
TEST_F(ControlBarTest, TicksFollowTheRecorder) {
  status_ = RecordingStatus{.elapsed_s = 75.4};
  auto bar = open();
  // The fraction is dropped: 75.4 s is 1 min 15 s.
  EXPECT_EQ(bar->time_text(), "01:15");
  EXPECT_EQ(bar->dot_color(), "#5a1717");
  EXPECT_EQ(bar->pause_text(), "Fasilə");

  // Waiting for bright and then dark again proves a full blink, not a single change.
  ASSERT_TRUE(gui_test::pump_until(
      tk_, [&] { return bar->dot_color() == "#dc2626"; }, 5s));
  ASSERT_TRUE(gui_test::pump_until(
      tk_, [&] { return bar->dot_color() == "#5a1717"; }, 5s));

  status_ = RecordingStatus{.paused = true, .elapsed_s = 3725};
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return bar->pause_text() == "Davam"; }));
  // Checked without pumping again: the text, colour and time must all change in the same tick.
  // 3725 s is 3600 + 2 * 60 + 5, so "1:02:05".
  EXPECT_EQ(bar->dot_color(), "#f59e0b");
  EXPECT_EQ(bar->time_text(), "1:02:05");
  gui_test::pump_for(tk_, 1200ms);  // two more ticks: still amber
  EXPECT_EQ(bar->dot_color(), "#f59e0b");
  EXPECT_EQ(bar->pause_text(), "Davam");

  status_ = RecordingStatus{.elapsed_s = 3726};
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return bar->pause_text() == "Fasilə"; }));
  EXPECT_EQ(bar->dot_color(), "#5a1717");
  EXPECT_EQ(bar->time_text(), "1:02:06");
}

TEST_F(ControlBarTest, NoRecorderLeavesTheDisplayAsItIs) {
  auto bar = open();
  gui_test::pump_for(tk_, 1200ms);
  EXPECT_EQ(bar->time_text(), "00:00");
  EXPECT_EQ(bar->dot_color(), "#dc2626");
  EXPECT_EQ(bar->pause_text(), "Fasilə");
}

TEST_F(ControlBarTest, DraggingByDotTimeOrFrameMovesTheBar) {
  auto bar = open();
  for (const std::string& handle : {bar->dot(), bar->time()}) {
    // Read anew for each handle, because the previous drag has moved the bar.
    auto [x0, y0] = bar_position(*bar);
    auto [px, py] = middle_of(handle);
    input_.drag(1, px, py, px + 120, py + 200);
    ASSERT_TRUE(gui_test::pump_until(tk_,
                                     [&] {
                                       return bar_position(*bar) == std::pair{x0 + 120, y0 + 200};
                                     }))
        << handle << " at " << bar_position(*bar).first << "," << bar_position(*bar).second;
  }
  // The frame's top edge, above the dot, past the rounded corner.
  auto [x0, y0] = bar_position(*bar);
  // The pointer goes from x0 + 20 to x0 - 280 and from y0 + 1 to y0 + 51, so the bar must shift by
  // -300 and +50.
  input_.drag(1, x0 + 20, y0 + 1, x0 - 280, y0 + 51);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] {
    return bar_position(*bar) == std::pair{x0 - 300, y0 + 50};
  }));
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(stops_, 0);
}

TEST_F(ControlBarTest, PressingAButtonDoesNotDragAndAClickActs) {
  auto bar = open();
  auto start = bar_position(*bar);
  auto [px, py] = middle_of(bar->pause_button());
  input_.drag(1, px, py, px + 200, py + 200);
  gui_test::pump_for(tk_, 300ms);
  EXPECT_EQ(bar_position(*bar), start);
  EXPECT_EQ(pauses_, 0) << "released outside the button";

  // The drag left the pointer 200 pixels away, so it has to return before the click.
  input_.move(px, py);
  input_.click(1);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return pauses_ == 1; }));
  auto [sx, sy] = middle_of(bar->stop_button());
  // A one-pixel slip between press and release must still count as a click and leave the bar in
  // place.
  input_.drag(1, sx, sy, sx + 1, sy + 1);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return stops_ == 1; }));
  EXPECT_EQ(bar_position(*bar), start);
}

// The stop button's action may destroy the bar from inside its own click.
TEST_F(ControlBarTest, StopActionMayDestroyTheBar) {
  // Declared empty before the links, because the stop action captures it by reference; it is
  // filled once the bar exists, well before the click.
  ui::Ref<ControlBar> bar;
  ControlBarLinks closing = links();
  closing.stop_recording = [&] {
    ++stops_;
    bar.get()->destroy();
  };
  bar = ui::Ref(root_.emplace<ControlBar>(platform::ScreenRect{0, 0, 1920, 1080}, closing));
  std::string stop = bar.get()->stop_button();
  ASSERT_TRUE(
      gui_test::pump_until(tk_, [&] { return tk_.call("winfo", "viewable", stop) == "1"; }));
  gui_test::pump_for(tk_, 100ms);
  auto [sx, sy] = middle_of(stop);
  input_.move(sx, sy);
  input_.click(1);
  ASSERT_TRUE(gui_test::pump_until(tk_, [&] { return stops_ == 1; }));
  // The reference turns false once its bar is destroyed, so it can be tested where a plain pointer
  // would dangle.
  EXPECT_FALSE(bar);
  EXPECT_TRUE(root_.children().empty()) << "the bar's object has gone";
  // Long enough for a tick left over from the destroyed bar to fire; an error from it would fail
  // the test in TearDown.
  gui_test::pump_for(tk_, 600ms);
}

}  // namespace
