#include "platform/desktop_window.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>

#include "platform/x11/display_connection.h"

namespace platform {
namespace {

// The ancestor of `window` whose parent is the root window, or None.
Window top_level_of(Display* display, Window window) {
  Window current = window;
  for (;;) {
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == None) return None;  // `window` was the root itself
    if (parent == root) return current;
    current = parent;
  }
}

// A one-bit picture of exactly the pixels the outlines cover, placed at (x, y) of the window
// it is made for. The X server draws these arcs the way it draws the canvas items, so mask
// and picture agree pixel for pixel.
class OutlineMask {
 public:
  OutlineMask(Display* display, Window window, const std::vector<OvalOutline>& outlines)
      : display_(display) {
    int x1 = outlines.front().x1, y1 = outlines.front().y1;
    int x2 = outlines.front().x2, y2 = outlines.front().y2;
    int reach = 0;
    for (const OvalOutline& o : outlines) {
      x1 = std::min(x1, o.x1), y1 = std::min(y1, o.y1);
      x2 = std::max(x2, o.x2), y2 = std::max(y2, o.y2);
      reach = std::max(reach, o.width / 2 + 2);
    }
    x_ = x1 - reach, y_ = y1 - reach;
    unsigned w = static_cast<unsigned>(x2 - x1 + 2 * reach);
    unsigned h = static_cast<unsigned>(y2 - y1 + 2 * reach);
    pixmap_ = XCreatePixmap(display, window, w, h, 1);
    GC gc = XCreateGC(display, pixmap_, 0, nullptr);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, pixmap_, gc, 0, 0, w, h);
    XSetForeground(display, gc, 1);
    for (const OvalOutline& o : outlines) {
      XSetLineAttributes(display, gc, static_cast<unsigned>(std::max(o.width, 1)), LineSolid,
                         CapButt, JoinMiter);
      XDrawArc(display, pixmap_, gc, o.x1 - x_, o.y1 - y_,
               static_cast<unsigned>(std::max(o.x2 - o.x1, 1)),
               static_cast<unsigned>(std::max(o.y2 - o.y1, 1)), 0, 360 * 64);
    }
    XFreeGC(display, gc);
  }
  ~OutlineMask() { XFreePixmap(display_, pixmap_); }
  OutlineMask(const OutlineMask&) = delete;
  OutlineMask& operator=(const OutlineMask&) = delete;

  Pixmap pixmap() const { return pixmap_; }
  int x() const { return x_; }
  int y() const { return y_; }

 private:
  Display* display_;
  Pixmap pixmap_ = None;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace

ScreenRect virtual_screen() {
  x11::SharedDisplay display;
  if (!display.get()) return ScreenRect{0, 0, 1920, 1080};
  Screen* screen = DefaultScreenOfDisplay(display.get());
  return ScreenRect{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
}

NativeHandle win_hwnd(NativeHandle window) {
  if (window == 0) return 0;
  x11::SharedDisplay display;
  if (!display.get()) return 0;
  Window top = top_level_of(display.get(), static_cast<Window>(window));
  if (display.sync() != Success) return 0;
  return top == None ? window : static_cast<NativeHandle>(top);
}

// X11 has no way to keep one window out of another client's screen capture.
void exclude_from_capture(NativeHandle) {}

// An empty input region: the pointer then finds the windows below, and the window's children
// are clipped by it too. An override-redirect window gets no focus from the window manager.
void click_through(NativeHandle window) {
  NativeHandle top = win_hwnd(window);
  if (top == 0) return;
  x11::SharedDisplay display;
  if (!display.get()) return;
  XShapeCombineRectangles(display.get(), static_cast<Window>(top), ShapeInput, 0, 0, nullptr, 0,
                          ShapeSet, Unsorted);
  display.sync();
}

void take_focus(NativeHandle window) {
  if (window == 0) return;
  x11::SharedDisplay display;
  if (!display.get()) return;
  XSetInputFocus(display.get(), static_cast<Window>(window), RevertToParent, CurrentTime);
  display.sync();
}

// The bounding region clips what the window and its children show; the mask's clear pixels
// leave the desktop below visible and recorded.
void show_only_outlines(NativeHandle window, const std::vector<OvalOutline>& outlines) {
  NativeHandle top = win_hwnd(window);
  if (top == 0) return;
  x11::SharedDisplay display;
  if (!display.get()) return;
  Window target = static_cast<Window>(top);
  // A part that the new shape uncovers would first show the window's background (the
  // transparent colour) until the program draws there; with no background it keeps showing
  // what the screen had.
  XSetWindowBackgroundPixmap(display.get(), static_cast<Window>(window), None);
  if (outlines.empty()) {
    XShapeCombineRectangles(display.get(), target, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                            Unsorted);
  } else {
    // The outlines are in the given window's pixels; the shape belongs to its top level.
    int dx = 0, dy = 0;
    Window child = None;
    XTranslateCoordinates(display.get(), static_cast<Window>(window), target, 0, 0, &dx, &dy,
                          &child);
    OutlineMask mask(display.get(), target, outlines);
    XShapeCombineMask(display.get(), target, ShapeBounding, dx + mask.x(), dy + mask.y(),
                      mask.pixmap(), ShapeSet);
  }
  display.sync();
}

// The bounding shape is a one-bit picture of the rounded rectangle.
void round_corners(NativeHandle window, int width, int height, int radius) {
  NativeHandle top = win_hwnd(window);
  if (top == 0 || width <= 0 || height <= 0) return;
  x11::SharedDisplay display;
  if (!display.get()) return;
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  const Window target = static_cast<Window>(top);
  Pixmap mask = XCreatePixmap(display.get(), target, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 1);
  GC gc = XCreateGC(display.get(), mask, 0, nullptr);
  XSetForeground(display.get(), gc, 0);
  XFillRectangle(display.get(), mask, gc, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XSetForeground(display.get(), gc, 1);
  const unsigned d = static_cast<unsigned>(2 * radius);
  XFillRectangle(display.get(), mask, gc, radius, 0, static_cast<unsigned>(width - 2 * radius),
                 static_cast<unsigned>(height));
  XFillRectangle(display.get(), mask, gc, 0, radius, static_cast<unsigned>(width),
                 static_cast<unsigned>(height - 2 * radius));
  for (int x : {0, width - 2 * radius})
    for (int y : {0, height - 2 * radius})
      XFillArc(display.get(), mask, gc, x, y, d, d, 0, 360 * 64);
  XFreeGC(display.get(), gc);
  XShapeCombineMask(display.get(), target, ShapeBounding, 0, 0, mask, ShapeSet);
  XFreePixmap(display.get(), mask);
  display.sync();
}

}  // namespace platform
