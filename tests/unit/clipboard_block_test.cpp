#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/clipboard_block.h"
#include "core/text.h"
#include "platform/folders.h"

using namespace ravik_core;

namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& block, std::size_t offset) {
  return std::uint32_t(block[offset]) | std::uint32_t(block[offset + 1]) << 8 |
         std::uint32_t(block[offset + 2]) << 16 | std::uint32_t(block[offset + 3]) << 24;
}

// The UTF-16LE name after the header, up to the block's end.
std::u16string name_in(const std::vector<std::uint8_t>& block) {
  std::u16string name;
  for (std::size_t i = 20; i + 1 < block.size(); i += 2)
    name.push_back(char16_t(block[i] | block[i + 1] << 8));
  return name;
}

// The block holds the system's full path: the path itself on Linux, with the current drive
// in front and backslashes on Windows.
TEST(HdropBlock, HeaderPathAndTwoNuls) {
  const std::string path = platform::full_path("/tmp/Ekran_2025-01-02_10-11-12.mp4");
  std::vector<std::uint8_t> block = hdrop_block(path);
  ASSERT_EQ(block.size(), 24 + 2 * path.size());
  EXPECT_EQ(u32_at(block, 0), 20u);  // pFiles
  EXPECT_EQ(u32_at(block, 4), 0u);   // pt.x
  EXPECT_EQ(u32_at(block, 8), 0u);   // pt.y
  EXPECT_EQ(u32_at(block, 12), 0u);  // fNC
  EXPECT_EQ(u32_at(block, 16), 1u);  // fWide
  EXPECT_EQ(name_in(block), utf16(path) + u'\0' + u'\0');
}

TEST(HdropBlock, NonLatinLettersAsUtf16CodeUnits) {
  EXPECT_EQ(utf16("/tmp/Sənəd ışıq 🎥.mp4").size(), 22u);  // the camera takes two code units
  const std::string path = platform::full_path("/tmp/Sənəd ışıq 🎥.mp4");
  std::vector<std::uint8_t> block = hdrop_block(path);
  const std::u16string units = utf16(path);
  ASSERT_EQ(block.size(), 24 + 2 * units.size());
  const std::size_t schwa = units.find(u'\u0259');  // "ə", little-endian in the block
  ASSERT_NE(schwa, std::u16string::npos);
  EXPECT_EQ(block[20 + 2 * schwa], 0x59);
  EXPECT_EQ(block[20 + 2 * schwa + 1], 0x02);
  EXPECT_EQ(name_in(block), units + u'\0' + u'\0');
}

TEST(HdropBlock, RelativePathIsMadeAbsolute) {
  std::vector<std::uint8_t> block = hdrop_block("sub/../video.mp4");
  const std::string expected = (std::filesystem::current_path() / "video.mp4").string();
  EXPECT_EQ(name_in(block), utf16(expected) + u'\0' + u'\0');
  EXPECT_EQ(block.size(), 24 + 2 * expected.size());
}

}  // namespace
