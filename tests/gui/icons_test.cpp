// The drawn button icons.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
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

// The chat icon is a bubble with a handset inside, not a bare ring: the inside of the ring
// carries ink in its lower-left to upper-right band and stays clear at the opposite corners.
TEST(IconImg, ChatIconHasAHandsetInsideTheBubble) {
  const tk::Pixels wa = icon_img("wa", "#ffffff", 32)->dark();  // 64 × 64, the drawing's grid
  int inside = 0;
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 48; ++x) inside += wa.at(x, y)[3] > 128;
  EXPECT_GT(inside, 120) << "the handset";
  EXPECT_EQ(wa.at(40, 20)[3], 0) << "clear above the mouthpiece";
  EXPECT_EQ(wa.at(32, 32)[3] > 128 || wa.at(28, 36)[3] > 128, true) << "the grip";
}

namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
         static_cast<std::uint8_t>(b[at + 1]) << 16 | static_cast<std::uint8_t>(b[at + 2]) << 8 |
         static_cast<std::uint8_t>(b[at + 3]);
}

}  // namespace

// The build draws tq_ravik.ico beside the program: every size Windows shows, the small ones
// as 32-bit bitmaps, the 256-pixel one as PNG, each a dark square with the record mark.
TEST(ProgramIcon, TheBuiltIconFileHoldsEverySize) {
  std::ifstream in(std::string(RAVIK_BINARY_DIR) + "/app/tq_ravik.ico", std::ios::binary);
  ASSERT_TRUE(in) << "the build makes app/tq_ravik.ico";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(le32(bytes, 0) & 0xffff, 0u);
  EXPECT_EQ(le32(bytes, 0) >> 16, 1u) << "an icon, not a cursor";
  const std::size_t count = le32(bytes, 4) & 0xffff;
  ASSERT_EQ(count, 6u);
  std::vector<int> sides;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const int side = static_cast<std::uint8_t>(bytes[entry]) == 0
                         ? 256
                         : static_cast<std::uint8_t>(bytes[entry]);
    sides.push_back(side);
    const std::uint32_t size = le32(bytes, entry + 8), offset = le32(bytes, entry + 12);
    ASSERT_LE(std::size_t{offset} + size, bytes.size()) << side;
    if (side == 256) {
      EXPECT_EQ(bytes.substr(offset, 8), std::string("\x89PNG\r\n\x1a\n", 8));
      EXPECT_EQ(be32(bytes, offset + 16), 256u) << "PNG width";
      EXPECT_EQ(be32(bytes, offset + 20), 256u) << "PNG height";
      continue;
    }
    EXPECT_EQ(le32(bytes, offset), 40u) << side;
    EXPECT_EQ(le32(bytes, offset + 4), static_cast<std::uint32_t>(side));
    EXPECT_EQ(le32(bytes, offset + 8), static_cast<std::uint32_t>(2 * side));
    EXPECT_EQ(le32(bytes, offset + 12) >> 16, 32u) << "bits per pixel";
    // Rows are stored bottom up in blue, green, red, alpha: the middle is the red disc, the
    // corner outside the rounded square is clear.
    const std::size_t pixels = offset + 40;
    auto at = [&](int x, int y) {
      return pixels + (static_cast<std::size_t>(side - 1 - y) * side + x) * 4;
    };
    const std::size_t middle = at(side / 2, side / 2);
    EXPECT_GT(static_cast<std::uint8_t>(bytes[middle + 2]), 0xb0) << side << " red";
    EXPECT_LT(static_cast<std::uint8_t>(bytes[middle + 1]), 0x60) << side << " red";
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[at(0, 0) + 3]), 0) << side << " corner";
  }
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}
