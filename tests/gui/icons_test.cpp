// The drawn button icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/icons.h"
#include "app/ui/window.h"

using namespace tq_ravik;

namespace {

std::vector<int> pixel(const tk::Pixels& p, int x, int y) {
  const std::uint8_t* px = p.at(x, y);
  return {px[0], px[1], px[2], px[3]};
}

int opaque_count(const tk::Pixels& p) {
  int n = 0;
  for (size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] > 0;
  return n;
}

}  // namespace

TEST(IconImg, PictureIsTwiceTheSizeAndShownAtTheSize) {
  struct Case {
    int size;
    int picture;
  };
  for (Case c : {Case{13, 26}, Case{15, 30}, Case{16, 32}, Case{18, 36}, Case{40, 80}}) {
    auto icon = icon_img("folder", "#e9f0ec", c.size);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width(), c.size);
    EXPECT_EQ(icon->height(), c.size);
    EXPECT_EQ(icon->dark().width, c.picture);
    EXPECT_EQ(icon->dark().height, c.picture);
    EXPECT_EQ(icon->light().rgba, icon->dark().rgba);
  }
  EXPECT_EQ(icon_img("rec", "#ffffff")->dark().width, 36) << "default size 18";
}

TEST(IconImg, RecInWhiteIsAnOpaqueWhiteDiscWithClearCorners) {
  auto icon = icon_img("rec", "#ffffff", 18);
  const tk::Pixels& p = icon->dark();
  EXPECT_EQ(pixel(p, 18, 18), (std::vector<int>{255, 255, 255, 255}));
  for (auto [x, y] : {std::pair{0, 0}, {35, 0}, {0, 35}, {35, 35}})
    EXPECT_EQ(pixel(p, x, y)[3], 0) << x << "," << y;
  // Antialiased edge: partly covered pixels along the disc's rim.
  bool partial = false;
  for (int x = 0; x < 18; ++x) partial |= p.at(x, 18)[3] > 0 && p.at(x, 18)[3] < 255;
  EXPECT_TRUE(partial);
}

TEST(IconImg, UnknownKindIsFullyTransparent) {
  for (const char* kind : {"", "unknown", "REC", "rec "}) {
    auto icon = icon_img(kind, "#e9f0ec", 13);
    EXPECT_EQ(icon->dark().width, 26);
    EXPECT_EQ(opaque_count(icon->dark()), 0) << kind;
  }
}

TEST(IconImg, EveryKindDrawsInItsColourOnly) {
  for (const char* kind : {"rec", "play", "folder", "copy", "trash", "wa"}) {
    auto icon = icon_img(kind, "#e9f0ec", 16);
    const tk::Pixels& p = icon->dark();
    EXPECT_GT(opaque_count(p), 40) << kind;
    EXPECT_LT(opaque_count(p), 32 * 32) << kind << " leaves the background clear";
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        if (p.at(x, y)[3] < 128) continue;
        // Colours are kept within rounding of straight alpha.
        EXPECT_NEAR(p.at(x, y)[0], 0xe9, 3) << kind;
        EXPECT_NEAR(p.at(x, y)[1], 0xf0, 3) << kind;
        EXPECT_NEAR(p.at(x, y)[2], 0xec, 3) << kind;
      }
    }
  }
}

TEST(IconImg, ShapesSitWhereTheyAreDrawn) {
  // "play" points right: its left edge is tall, its right tip narrow.
  const tk::Pixels play = icon_img("play", "#ffffff", 32)->dark();
  auto column_cover = [&](int x) {
    int n = 0;
    for (int y = 0; y < play.height; ++y) n += play.at(x, y)[3] > 128;
    return n;
  };
  EXPECT_GT(column_cover(20), column_cover(50));
  // "folder" is an outline: its middle stays clear.
  const tk::Pixels folder = icon_img("folder", "#ffffff", 32)->dark();
  EXPECT_EQ(folder.at(32, 36)[3], 0);
  EXPECT_EQ(folder.at(32, 52)[3], 255) << "bottom edge of the folder body";
}

TEST(IconImg, ColourItDoesNotUnderstandIsAnError) {
  EXPECT_THROW(icon_img("rec", "not a colour"), std::invalid_argument);
  EXPECT_THROW(icon_img("rec", "#12345"), std::invalid_argument);
}

TEST(IconImg, ShownPhotoHasTheDisplaySizeTimesTheScale) {
  auto icon = icon_img("copy", "#e9f0ec", 16);
  for (double scale : {1.0, 1.5, 2.0}) {
    ui::Root root(ui::Root::Options{.scale = scale});
    const tk::Photo& photo = icon->photo(root.interp(), scale);
    EXPECT_EQ(photo.width(), static_cast<int>(16 * scale));
    EXPECT_EQ(photo.height(), static_cast<int>(16 * scale));
    EXPECT_EQ(&icon->photo(root.interp(), scale), &photo) << "made once per display";
  }
}
