// The desktop window functions on real X windows: the virtual desktop, the top-level handle,
// click-through and the shown-outline shape, checked with real clicks and the screen's pixels.
#include "platform/desktop_window.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool) clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "tests/support/x_input.h"

namespace {

using namespace std::chrono_literals;

// A plain override-redirect window of a solid colour, mapped and on top while it lives.
class SolidWindow {
 public:
  SolidWindow(Display* display, Window parent, int x, int y, int w, int h, unsigned long pixel)
      : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = pixel;
    attributes.event_mask = ButtonPressMask | StructureNotifyMask | ExposureMask;
    window_ =
        XCreateWindow(display, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                      CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window_);
    XSync(display, False);
    EXPECT_TRUE(wait_for(MapNotify));
  }
  ~SolidWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }

  Window id() const { return window_; }
  platform::NativeHandle handle() const { return static_cast<platform::NativeHandle>(window_); }

  // Waits up to 10 s for an event of this type on this window.
  bool wait_for(int type) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
      if (XCheckTypedWindowEvent(display_, window_, type, &event)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Whether an event of this type has arrived, without waiting.
  bool has_event(int type) {
    XSync(display_, False);
    XEvent event;
    return XCheckTypedWindowEvent(display_, window_, type, &event);
  }

  // Drops the events that arrived so far.
  void forget_events() {
    XSync(display_, False);
    XEvent event;
    while (XCheckWindowEvent(display_, window_, ~0L, &event)) {
    }
  }

 private:
  Display* display_;
  Window window_;
};

// The colour of one screen pixel as 0xRRGGBB (a 24-bit TrueColor visual, as Xvfb gives).
unsigned long screen_pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  ravik_test::XInput input_;
  Display* display_ = input_.display();
  Window root_ = DefaultRootWindow(display_);
};

TEST_F(DesktopWindowTest, VirtualScreenIsTheRootWindow) {
  platform::ScreenRect screen = platform::virtual_screen();
  EXPECT_EQ(screen, (platform::ScreenRect{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
                                          DisplayHeight(display_, DefaultScreen(display_))}));
}

TEST_F(DesktopWindowTest, TopLevelHandleOfNestedAndTopLevelWindows) {
  SolidWindow top(display_, root_, 10, 10, 300, 200, 0x202020);
  SolidWindow inner(display_, top.id(), 5, 5, 100, 100, 0x404040);
  SolidWindow innermost(display_, inner.id(), 5, 5, 50, 50, 0x606060);
  EXPECT_EQ(platform::win_hwnd(innermost.handle()), top.handle());
  EXPECT_EQ(platform::win_hwnd(inner.handle()), top.handle());
  EXPECT_EQ(platform::win_hwnd(top.handle()), top.handle());
}

TEST_F(DesktopWindowTest, FailuresGiveZeroAndAreSwallowed) {
  const platform::NativeHandle gone = 0x7ffffff0;  // no such window
  EXPECT_EQ(platform::win_hwnd(0), 0u);
  EXPECT_EQ(platform::win_hwnd(gone), 0u);
  platform::exclude_from_capture(gone);
  platform::click_through(gone);
  platform::show_only_outlines(gone, {{0, 0, 10, 10, 2}});
  platform::show_only_outlines(gone, {});
  platform::round_corners(gone, 100, 100, 10);
  // The process is still here and the functions still work.
  EXPECT_GT(platform::virtual_screen().w, 0);
}

TEST_F(DesktopWindowTest, ClicksFallThroughToTheWindowBelow) {
  SolidWindow below(display_, root_, 100, 100, 200, 200, 0x00ff00);
  SolidWindow cover(display_, root_, 50, 50, 400, 400, 0x0000ff);
  SolidWindow cover_child(display_, cover.id(), 0, 0, 400, 400, 0x0000ff);

  input_.move(150, 150);
  input_.click(1);
  EXPECT_TRUE(cover_child.wait_for(ButtonPress)) << "the cover takes clicks before";
  below.forget_events();

  platform::click_through(cover_child.handle());
  input_.move(160, 160);
  input_.click(1);
  EXPECT_TRUE(below.wait_for(ButtonPress));
  EXPECT_FALSE(cover_child.has_event(ButtonPress));
  EXPECT_FALSE(cover.has_event(ButtonPress));
}

TEST_F(DesktopWindowTest, ExclusionLeavesTheWindowAsItWas) {
  SolidWindow window(display_, root_, 600, 100, 100, 100, 0xff0000);
  platform::exclude_from_capture(window.handle());
  XSync(display_, False);
  EXPECT_EQ(screen_pixel(display_, 650, 150), 0xff0000u);
}

// Only the outline's pixels show; inside and outside of it the window below stays visible.
TEST_F(DesktopWindowTest, ShowOnlyOutlinesShapesTheWindow) {
  SolidWindow below(display_, root_, 800, 100, 300, 300, 0x00ff00);
  SolidWindow overlay(display_, root_, 800, 100, 300, 300, 0xff00ff);
  SolidWindow canvas(display_, overlay.id(), 0, 0, 300, 300, 0xff00ff);
  EXPECT_EQ(screen_pixel(display_, 950, 250), 0xff00ffu);

  // A ring of radius 40 and width 4 around (150, 150) of the canvas.
  platform::show_only_outlines(canvas.handle(), {{110, 150 - 40, 190, 190, 4}});
  XSync(display_, False);
  EXPECT_EQ(screen_pixel(display_, 800 + 150, 100 + 150), 0x00ff00u) << "centre";
  EXPECT_EQ(screen_pixel(display_, 800 + 190, 100 + 150), 0xff00ffu) << "right edge of ring";
  EXPECT_EQ(screen_pixel(display_, 800 + 150, 100 + 110), 0xff00ffu) << "top edge of ring";
  EXPECT_EQ(screen_pixel(display_, 800 + 10, 100 + 10), 0x00ff00u) << "corner";
  EXPECT_EQ(screen_pixel(display_, 800 + 196, 100 + 150), 0x00ff00u) << "beyond the ring";

  platform::show_only_outlines(canvas.handle(), {});
  XSync(display_, False);
  EXPECT_EQ(screen_pixel(display_, 800 + 190, 100 + 150), 0x00ff00u) << "nothing shown";
}

// Rounded corners: the corner pixels show the window below, the edges and middle the window.
TEST_F(DesktopWindowTest, RoundCornersCutOnlyTheCorners) {
  SolidWindow below(display_, root_, 800, 500, 300, 200, 0x00ff00);
  SolidWindow window(display_, root_, 800, 500, 300, 200, 0xff00ff);
  SolidWindow inner(display_, window.id(), 0, 0, 300, 200, 0xff00ff);
  platform::round_corners(inner.handle(), 300, 200, 20);
  XSync(display_, False);
  EXPECT_EQ(screen_pixel(display_, 800 + 1, 500 + 1), 0x00ff00u) << "top-left corner";
  EXPECT_EQ(screen_pixel(display_, 800 + 298, 500 + 198), 0x00ff00u) << "bottom-right corner";
  EXPECT_EQ(screen_pixel(display_, 800 + 150, 500 + 0), 0xff00ffu) << "top edge";
  EXPECT_EQ(screen_pixel(display_, 800 + 0, 500 + 100), 0xff00ffu) << "left edge";
  EXPECT_EQ(screen_pixel(display_, 800 + 20, 500 + 20), 0xff00ffu) << "inside the corner's circle";
}

}  // namespace
