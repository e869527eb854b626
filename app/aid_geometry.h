// The arithmetic of the recording aids' plain Tk windows (area picker, click rings, control
// bar), kept apart from Tk so that it is checked on its own. All values are physical pixels of
// the virtual desktop.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace tq_ravik {

// Rounds a quotient down, also for negative numbers (as Python's // does).
inline int floor_div(int a, int b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Tk's position text "+x+y"; a negative number keeps its minus sign after the plus: "+-1090+6".
inline std::string position_text(int x, int y) {
  return "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Tk's geometry text "WxH+x+y".
inline std::string geometry_text(int w, int h, int x, int y) {
  return std::to_string(w) + "x" + std::to_string(h) + position_text(x, y);
}

// A rectangle dragged on the desktop, in virtual-desktop pixels.
struct DraggedRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const DraggedRect&) const = default;
};

// The least width and height of a dragged rectangle.
inline constexpr int MIN_DRAG = 40;

// The rectangle between the press and the release point (window coordinates, either corner
// first), moved by the window's screen position (ox, oy); nothing when it is narrower or lower
// than MIN_DRAG.
inline std::optional<DraggedRect> rect_from_drag(int press_x, int press_y, int release_x,
                                                 int release_y, int ox, int oy) {
  int x0 = std::min(press_x, release_x), x1 = std::max(press_x, release_x);
  int y0 = std::min(press_y, release_y), y1 = std::max(press_y, release_y);
  if (x1 - x0 < MIN_DRAG || y1 - y0 < MIN_DRAG) return std::nullopt;
  return DraggedRect{x0 + ox, y0 + oy, x1 - x0, y1 - y0};
}

// One step of a click ring: steps 0 to 7 grow the radius from 12 to 40 and thin the outline
// from 5 to 2, both at a display scale of 1 and multiplied by the scale (a ring stays as large
// beside the pointer and the texts at every scale).
struct RingStep {
  int radius = 0;
  int width = 0;
  bool operator==(const RingStep&) const = default;
};
inline constexpr int RING_STEPS = 8;
inline constexpr int RING_STEP_MS = 40;
inline RingStep ring_step(int step, double scale = 1.0) {
  const auto scaled = [scale](int size) { return static_cast<int>(std::lround(size * scale)); };
  return RingStep{scaled(12 + 4 * step), std::max(1, scaled(std::max(1, 5 - step / 2)))};
}

// Where the control bar's top-left corner goes: centred on the placement rectangle, each half
// rounded down by itself, 6 pixels below its top edge but never above y = 0.
struct BarPosition {
  int x = 0;
  int y = 0;
  bool operator==(const BarPosition&) const = default;
};
inline BarPosition control_bar_position(int near_x, int near_y, int near_w, int bar_w) {
  return BarPosition{near_x + floor_div(near_w, 2) - floor_div(bar_w, 2), std::max(near_y + 6, 0)};
}

// Where the countdown's top-left corner goes: centred on the placement rectangle, each half
// rounded down by itself (a rectangle at x = -1920 gives negative positions).
struct CountdownPosition {
  int x = 0;
  int y = 0;
  bool operator==(const CountdownPosition&) const = default;
};
inline CountdownPosition countdown_position(int near_x, int near_y, int near_w, int near_h,
                                            int req_w, int req_h) {
  return CountdownPosition{near_x + floor_div(near_w, 2) - floor_div(req_w, 2),
                           near_y + floor_div(near_h, 2) - floor_div(req_h, 2)};
}

}  // namespace tq_ravik
