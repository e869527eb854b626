// Where the 3-2-1 countdown goes on its placement rectangle.
#include <gtest/gtest.h>

#include "app/aid_geometry.h"

namespace {

using tq_ravik::countdown_position;
using tq_ravik::CountdownPosition;
using tq_ravik::position_text;

// Each half is cut down on its own before subtracting: for width 201 on 1920 at -1920, x is -1920
// + 960 - 100 = -1060. Halving the difference, 1719 / 2, would give -1061. The plus sign stays in
// front of negative values.
TEST(CountdownPosition, CentredWithEachHalfRoundedDown) {
  struct Case {
    int nx, ny, nw, nh, w, h;
    const char* geometry;
  };
  const Case cases[] = {
      {0, 0, 1920, 1080, 200, 120, "+860+480"},
      {-1920, 0, 1920, 1080, 200, 120, "+-1060+480"},
      {-1920, -1080, 1920, 1080, 201, 121, "+-1060+-600"},  // odd sizes: halves rounded down
      {300, 200, 301, 201, 200, 120, "+350+240"},
      {0, 0, 1, 1, 3, 3, "+-1+-1"},
  };
  for (const Case& c : cases) {
    CountdownPosition at = countdown_position(c.nx, c.ny, c.nw, c.nh, c.w, c.h);
    EXPECT_EQ(position_text(at.x, at.y), c.geometry) << c.nx << "," << c.ny;
  }
}

}  // namespace
