// The recording aids' placement and size rules.
#include "app/aid_geometry.h"

#include <gtest/gtest.h>

namespace {

using tq_ravik::DraggedRect;

// Each offset is a plus sign followed by the number with its own minus: +-1090 lies 1090 left of
// the origin, while X would read a bare -1090 as a distance from the right edge.
TEST(AidGeometry, PositionAndGeometryTexts) {
  struct Case {
    int x, y;
    const char* text;
  };
  for (Case c : {Case{830, 6, "+830+6"}, Case{-1090, 6, "+-1090+6"}, Case{0, -1080, "+0+-1080"},
                 Case{-5, -7, "+-5+-7"}}) {
    EXPECT_EQ(tq_ravik::position_text(c.x, c.y), c.text);
  }
  EXPECT_EQ(tq_ravik::geometry_text(3840, 1080, -1920, 0), "3840x1080+-1920+0");
  EXPECT_EQ(tq_ravik::geometry_text(1920, 1080, 0, 0), "1920x1080+0+0");
}

// The first four numbers are two opposite corners in either order, the last two an offset added to
// the result: 100 with -1920 gives -1820, and the size stays 400 by 300. A side of 40 is accepted,
// one of 39 gives no rectangle.
TEST(AidGeometry, DraggedRectangles) {
  struct Case {
    int px, py, rx, ry, ox, oy;
    std::optional<DraggedRect> rect;
  };
  const Case cases[] = {
      {100, 100, 500, 400, 0, 0, DraggedRect{100, 100, 400, 300}},
      {500, 400, 100, 100, 0, 0, DraggedRect{100, 100, 400, 300}},  // drawn backwards
      {500, 100, 100, 400, 0, 0, DraggedRect{100, 100, 400, 300}},  // other diagonal
      {100, 100, 500, 400, -1920, 0, DraggedRect{-1820, 100, 400, 300}},
      {100, 100, 500, 400, 0, -1080, DraggedRect{100, -980, 400, 300}},
      {10, 20, 50, 60, 0, 0, DraggedRect{10, 20, 40, 40}},  // exactly the least size
      {10, 20, 49, 220, 0, 0, std::nullopt},                // 39 wide
      {10, 20, 210, 59, 0, 0, std::nullopt},                // 39 high
      {300, 300, 300, 300, 0, 0, std::nullopt},             // a click
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tq_ravik::rect_from_drag(c.px, c.py, c.rx, c.ry, c.ox, c.oy), c.rect)
        << c.px << "," << c.py << " -> " << c.rx << "," << c.ry;
  }
}

// The radius grows by 4 a step while the width shrinks from 5 to 2. Both tables are indexed up to
// RING_STEPS, so they must grow with it.
TEST(AidGeometry, RingSteps) {
  const int radii[] = {12, 16, 20, 24, 28, 32, 36, 40};
  const int widths[] = {5, 5, 4, 4, 3, 3, 2, 2};
  for (int step = 0; step < tq_ravik::RING_STEPS; ++step) {
    EXPECT_EQ(tq_ravik::ring_step(step), (tq_ravik::RingStep{radii[step], widths[step]}));
  }
}

// The unscaled values times the scale, rounded to the nearest with halves going up: width 5
// becomes 6 at 1.25 (6.25) and 8 at 1.5 (7.5).
TEST(AidGeometry, RingStepsFollowTheDisplayScale) {
  struct Case {
    double scale;
    int radii[8];
    int widths[8];
  };
  const Case cases[] = {
      {1.25, {15, 20, 25, 30, 35, 40, 45, 50}, {6, 6, 5, 5, 4, 4, 3, 3}},
      {1.5, {18, 24, 30, 36, 42, 48, 54, 60}, {8, 8, 6, 6, 5, 5, 3, 3}},
      {2.0, {24, 32, 40, 48, 56, 64, 72, 80}, {10, 10, 8, 8, 6, 6, 4, 4}},
  };
  for (const Case& c : cases) {
    for (int step = 0; step < tq_ravik::RING_STEPS; ++step) {
      EXPECT_EQ(tq_ravik::ring_step(step, c.scale),
                (tq_ravik::RingStep{c.radii[step], c.widths[step]}))
          << "scale " << c.scale << ", step " << step;
    }
  }
}

// Centred by separate halves: 960 - 130 = 830 for a bar of 260, and 960 - 100 = 860 for 201, where
// halving the difference would give 859. The top is near_y + 6 but at least 0, so -3 gives 3 and
// -1080 gives 0.
TEST(AidGeometry, ControlBarPlacement) {
  struct Case {
    int near_x, near_y, near_w, bar_w;
    tq_ravik::BarPosition at;
  };
  const Case cases[] = {
      {0, 0, 1920, 260, {830, 6}},
      {0, 0, 1920, 201, {860, 6}},  // each half rounded down by itself
      {1920, 0, 1920, 201, {1920 + 860, 6}},
      {0, -1080, 1920, 260, {830, 0}},    // monitor above: not above y = 0
      {-1920, 0, 1920, 260, {-1090, 6}},  // monitor left
      {100, 200, 401, 260, {100 + 200 - 130, 206}},
      {0, -3, 1920, 260, {830, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tq_ravik::control_bar_position(c.near_x, c.near_y, c.near_w, c.bar_w), c.at)
        << c.near_x << "," << c.near_y << " w " << c.near_w << " bar " << c.bar_w;
  }
  // Plain division truncates toward zero and would give -3 here.
  EXPECT_EQ(tq_ravik::floor_div(-7, 2), -4);
  EXPECT_EQ(tq_ravik::floor_div(7, 2), 3);
}

}  // namespace
