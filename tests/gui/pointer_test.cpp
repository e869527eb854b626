// The mouse as the click rings read it, with real pointer events through the X server.
#include "platform/pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/x_input.h"

namespace {

class PointerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int button : {1, 2, 3}) input_.button_up(button);
    input_.set_pointer_mapping({1, 2, 3});
  }
  ravik_test::XInput input_;
};

TEST_F(PointerTest, PositionIsWhereThePointerIs) {
  for (auto [x, y] : {std::pair{0, 0}, std::pair{123, 456}, std::pair{1919, 1079}}) {
    input_.move(x, y);
    platform::PointerState state = platform::read_pointer();
    EXPECT_EQ(state.x, x);
    EXPECT_EQ(state.y, y);
  }
}

// Which physical button is down, with the buttons as they come and swapped for a left hand.
TEST_F(PointerTest, PhysicalButtonsWhateverTheMapping) {
  struct Case {
    std::vector<unsigned char> mapping;
    std::vector<int> pressed;  // physical buttons held down
    bool left, right, swapped;
  };
  const Case cases[] = {
      {{1, 2, 3}, {}, false, false, false},  {{1, 2, 3}, {1}, true, false, false},
      {{1, 2, 3}, {3}, false, true, false},  {{1, 2, 3}, {1, 3}, true, true, false},
      {{1, 2, 3}, {2}, false, false, false}, {{3, 2, 1}, {}, false, false, true},
      {{3, 2, 1}, {1}, true, false, true},   {{3, 2, 1}, {3}, false, true, true},
      {{3, 2, 1}, {1, 3}, true, true, true},
  };
  input_.move(700, 500);
  for (const Case& c : cases) {
    input_.set_pointer_mapping(c.mapping);
    for (int button : c.pressed) input_.button_down(button);
    platform::PointerState state = platform::read_pointer();
    EXPECT_EQ(state.left_down, c.left)
        << "mapping " << int(c.mapping[0]) << ", " << c.pressed.size();
    EXPECT_EQ(state.right_down, c.right) << "mapping " << int(c.mapping[0]);
    EXPECT_EQ(state.buttons_swapped, c.swapped);
    for (int button : c.pressed) input_.button_up(button);
  }
}

}  // namespace
