// The area picker with real pointer and keyboard events in the virtual desktop.
#include "app/area_picker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tests/support/x_input.h"

using namespace tq_ravik;
using namespace std::chrono_literals;

namespace {

// Drives an area picker over a desktop, with synthetic pointer and key events or by direct calls,
// and checks the rectangle or cancellation it hands back. open() shows a picker whose callback
// appends to results_, and wait_for_result() pumps the Tk event loop until an entry arrives.
// open() must come first, since it sets window_, which the callback and window_exists() read.
// Tests that end without a result destroy the window themselves.
class AreaPickerTest : public gui_test::TkDesktopTest {
 protected:
  // Opens a picker over `desktop` and waits until it is on the screen with the focus.
  ui::Ref<AreaPicker> open(platform::ScreenRect desktop = platform::virtual_screen()) {
    ui::Ref picker(root_.emplace<AreaPicker>(
        [this](std::optional<ravik_core::Area> area) {
          if (area) {
            EXPECT_EQ(area->kind, ravik_core::Area::Kind::rect);
          }
          // A cancelled pick is stored as an empty entry, so it also ends wait_for_result().
          results_.push_back(area ? std::optional(DraggedRect{area->x, area->y, area->w, area->h})
                                  : std::nullopt);
          // Asked inside the callback, so the flag records whether the window was already gone at
          // that moment, not some time later.
          window_gone_at_callback_ = tk_.call("winfo", "exists", window_) == "0";
        },
        desktop));
    window_ = picker.get()->path();
    // Base 0 lets stoul accept the 0x prefix of the id Tk returns.
    unsigned long id = std::stoul(tk_.call("winfo", "id", window_), nullptr, 0);
    // Being viewable is not enough: a key sent before the window has the focus would go elsewhere.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(gui_test::pump_until(tk_, [&] {
      return input_.viewable(id) && input_.focus_window() == id;
    })) << "the picker is on the screen with the keyboard focus";
    gui_test::pump_for(tk_, 50ms);
    return picker;
  }

  bool wait_for_result() {
    return gui_test::pump_until(tk_, [&] { return !results_.empty(); });
  }

  bool window_exists() { return tk_.call("winfo", "exists", window_) == "1"; }

  // The canvas items the picker shows, by type.
  std::vector<std::string> items_of_type(const std::string& canvas, const std::string& type) {
    std::vector<std::string> found;
    for (const std::string& item : tk_.call_list({canvas, "find", "all"})) {
      if (tk_.call(canvas, "type", item) == type) found.push_back(item);
    }
    return found;
  }

  // One entry per callback, so the size also reveals a callback that ran twice.
  std::vector<std::optional<DraggedRect>> results_;
  std::string window_;
  bool window_gone_at_callback_ = false;
};

TEST_F(AreaPickerTest, DragEitherWayGivesTheSameRectangle) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // The drags run from the top left, the bottom right and the top right. Each spans x 100 to 500
  // and y 100 to 400, hence 400 x 300 at (100, 100).
  for (Case c : {Case{100, 100, 500, 400}, Case{500, 400, 100, 100}, Case{500, 100, 100, 400}}) {
    // Without this the previous round's entry would satisfy wait_for_result() at once.
    results_.clear();
    auto picker = open();
    input_.drag(1, c.x0, c.y0, c.x1, c.y1);
    ASSERT_TRUE(wait_for_result());
    // Pumping on after the first result gives a second callback the chance to show up in the size
    // check.
    gui_test::pump_for(tk_, 50ms);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0], (DraggedRect{100, 100, 400, 300}));
    EXPECT_TRUE(window_gone_at_callback_);
    EXPECT_FALSE(picker) << "the picker goes with its window";
    EXPECT_TRUE(root_.children().empty());
  }
}

TEST_F(AreaPickerTest, ExactlyFortyByFortyIsAccepted) {
  open();
  // Size is the difference of the end points: 340 - 300 = 40, not the 41 pixel columns touched.
  input_.drag(1, 300, 200, 340, 240);
  ASSERT_TRUE(wait_for_result());
  EXPECT_EQ(results_[0], (DraggedRect{300, 200, 40, 40}));
}

TEST_F(AreaPickerTest, TooSmallDragStaysDrawnAndTheNextPressReplacesIt) {
  auto picker = open();
  std::string canvas = picker.get()->canvas();
  // The height is ample, so the width alone makes this drag too small.
  input_.drag(1, 300, 200, 339, 400);  // 39 x 200
  gui_test::pump_for(tk_, 300ms);
  EXPECT_TRUE(results_.empty());
  ASSERT_TRUE(window_exists());
  auto rects = items_of_type(canvas, "rectangle");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(tk_.call_list({canvas, "coords", rects[0]}),
            (std::vector<std::string>{"300.0", "200.0", "339.0", "400.0"}));
  EXPECT_EQ(tk_.call(canvas, "itemcget", rects[0], "-outline"), "#facc15");
  EXPECT_EQ(tk_.call(canvas, "itemcget", rects[0], "-fill"), "white");
  EXPECT_EQ(tk_.call(canvas, "itemcget", rects[0], "-width"), "3.0");

  input_.move(700, 500);
  input_.button_down(1);
  // The press takes effect only when the event loop runs. Canvas item ids are not reused, so a
  // changed id proves a new rectangle; on a timeout the checks below fail.
  gui_test::pump_until(tk_, [&] { return picker.get()->rect_item() != rects[0]; });
  auto after_press = items_of_type(canvas, "rectangle");
  ASSERT_EQ(after_press.size(), 1u);
  EXPECT_NE(after_press[0], rects[0]);
  input_.move(800, 600);
  input_.button_up(1);
  ASSERT_TRUE(wait_for_result());
  EXPECT_EQ(results_[0], (DraggedRect{700, 500, 100, 100}));
}

TEST_F(AreaPickerTest, ClickWithoutMovementIsIgnored) {
  open();
  input_.move(600, 600);
  input_.click(1);
  gui_test::pump_for(tk_, 300ms);
  EXPECT_TRUE(results_.empty());
  EXPECT_TRUE(window_exists());
  tk_.call("destroy", window_);
}

TEST_F(AreaPickerTest, EscapeDuringADragGivesNothing) {
  auto picker = open();
  input_.move(200, 200);
  input_.button_down(1);
  input_.move(400, 400);
  input_.key("Escape");
  ASSERT_TRUE(wait_for_result());
  // The release arrives after the picker has closed and must not add a second result.
  input_.button_up(1);
  gui_test::pump_for(tk_, 100ms);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], std::nullopt);
  EXPECT_TRUE(window_gone_at_callback_);
  EXPECT_FALSE(picker);
}

// On a desktop whose left monitor starts at x = -1920 the window's point (2020, 100) is the
// screen's (100, 100): the record is in virtual-desktop pixels.
TEST_F(AreaPickerTest, RecordIsInVirtualDesktopPixels) {
  open(platform::ScreenRect{-1920, 0, 3840, 1080});
  EXPECT_EQ(tk_.call("winfo", "rootx", window_), "-1920");
  // The drag is in screen pixels: x = 100 is window x 2020, and 2020 - 1920 gives 100 again.
  input_.drag(1, 100, 100, 500, 400);
  ASSERT_TRUE(wait_for_result());
  EXPECT_EQ(results_[0], (DraggedRect{100, 100, 400, 300}));
}

TEST_F(AreaPickerTest, WindowPointsAreMovedByTheDesktopOrigin) {
  auto picker = open(platform::ScreenRect{-1920, -200, 3840, 1280});
  // Direct calls take window points: 100 - 1920 = -1820 and 100 - 200 = -100. The size comes from
  // the press and release points, 400 x 300, whatever the move between them.
  picker.get()->down(100, 100);
  picker.get()->move(300, 300);
  picker.get()->up(500, 400);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0], (DraggedRect{-1820, -100, 400, 300}));
}

TEST_F(AreaPickerTest, ReleaseWithoutPressDoesNothing) {
  auto picker = open();
  picker.get()->up(500, 500);
  // With no press before it, a move must not create a rectangle either.
  picker.get()->move(600, 600);
  EXPECT_TRUE(results_.empty());
  EXPECT_TRUE(picker.get()->rect_item().empty());
  tk_.call("destroy", window_);
}

TEST_F(AreaPickerTest, LooksAsSpecified) {
  auto picker = open();
  std::string canvas = picker.get()->canvas();
  EXPECT_EQ(tk_.call("wm", "overrideredirect", window_), "1");
  EXPECT_EQ(tk_.call("wm", "geometry", window_), "1920x1080+0+0");
  EXPECT_EQ(tk_.call(window_, "cget", "-cursor"), "crosshair");
  // The hint: white on an opaque plate of its own, centred across the desktop with its middle
  // 60 pixels below the top.
  const std::string hint = picker.get()->hint();
  EXPECT_EQ(tk_.call("wm", "overrideredirect", hint), "1");
  const std::vector<std::string> parts = tk_.call_list({"winfo", "children", hint});
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(tk_.call(parts[0], "cget", "-text"), "Yazılacaq sahəni siçanla çəkin  ·  Esc — ləğv");
  EXPECT_EQ(tk_.call(parts[0], "cget", "-foreground"), "white");
  EXPECT_EQ(tk_.call(parts[0], "cget", "-background"), "#111311");
  // Lets Tk finish the layout, so that the sizes read next are real.
  tk_.update();
  const int w = tk_.call_int({"winfo", "width", hint}), h = tk_.call_int({"winfo", "height", hint});
  // Halving an odd width drops half a pixel, hence the tolerance of 1 around 1920 / 2 = 960.
  EXPECT_NEAR(tk_.call_int({"winfo", "rootx", hint}) + w / 2, 960, 1);
  EXPECT_NEAR(tk_.call_int({"winfo", "rooty", hint}) + h / 2, 60, 1);
  EXPECT_TRUE(items_of_type(canvas, "text").empty()) << "nothing on the veil itself";
  tk_.call("destroy", window_);
}

// A window destroyed from outside takes the picker with it, without a callback or an error.
TEST_F(AreaPickerTest, DestroyedWindowLetsThePickerGo) {
  auto picker = open();
  tk_.call("destroy", window_);
  gui_test::pump_for(tk_, 50ms);
  EXPECT_FALSE(picker);
  EXPECT_TRUE(root_.children().empty());
  EXPECT_TRUE(results_.empty());
  // A full drag where the picker was must no longer reach the callback.
  input_.drag(1, 100, 100, 500, 400);
  gui_test::pump_for(tk_, 200ms);
  EXPECT_TRUE(results_.empty());
}

}  // namespace
