// The growing video's file: room kept ahead of the samples, widened by copying the samples
// along into a new file, and the movie put into it at the end with the rest left a free box;
// on Windows as well, where a file still open cannot be deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/growing_mp4.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(platform::stream_path(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint64_t big_endian(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  return value;
}

// The file's top-level boxes: type and the bytes after the header.
std::vector<std::pair<std::string, std::string>> boxes_of(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> boxes;
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint64_t size = big_endian(bytes, at, 4);
    std::size_t header = 8;
    if (size == 1) {
      size = big_endian(bytes, at + 8, 8);
      header = 16;
    }
    if (size < header || at + size > bytes.size()) {
      boxes.emplace_back("broken", "");
      break;
    }
    boxes.emplace_back(bytes.substr(at + 4, 4), bytes.substr(at + header, size - header));
    at += size;
  }
  return boxes;
}

// A movie box of `size` bytes.
std::string movie_of(std::size_t size) {
  std::string box(size, 'm');
  for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  box.replace(4, 4, "moov");
  return box;
}

std::string pattern(std::size_t size, char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
  return bytes;
}

TEST(GrowingMp4, WidensItsRoomByCopyingAndPutsTheMovieAheadOfTheSamples) {
  ravik_test::TempFolder temp;
  const std::string folder = temp.path().string();
  const std::string before = pattern(5000, 'a');
  const std::string after = pattern(3000, 'A');
  std::string path;
  {
    ravik_core::GrowingMp4 file(folder, "f", 10);
    EXPECT_EQ(file.room(), 4096u) << "room comes in whole steps";
    file.append(before.data(), before.size());
    file.make_room(10000);
    EXPECT_GE(file.room(), 15000u) << "half as much again as asked for";
    EXPECT_EQ(platform::file_info(temp.file("f1.mp4")).kind, platform::FileKind::none)
        << "the copy it left is gone";
    file.append(after.data(), after.size());
    EXPECT_EQ(file.data_size(), before.size() + after.size());
    ASSERT_TRUE(file.finish(movie_of(9000)));
    path = file.path();
  }
  EXPECT_EQ(path, temp.file("f2.mp4"));
  const auto boxes = boxes_of(read_all(path));
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].first, "ftyp");
  EXPECT_EQ(boxes[1].first, "moov");
  EXPECT_EQ(boxes[1].second, movie_of(9000).substr(8));
  EXPECT_EQ(boxes[2].first, "free");
  EXPECT_EQ(boxes[3].first, "mdat");
  EXPECT_EQ(boxes[3].second, before + after);
  // The file can be moved to the video's name once it is finished.
  EXPECT_EQ(platform::move_file(path, temp.file("video.mp4")), "");
}

// A movie that fills the room exactly needs no free box; one that leaves less than a box's
// header, or more than the room, does not fit, and the file stays as it was.
TEST(GrowingMp4, TakesOnlyAMovieThatFitsItsRoom) {
  struct Case {
    std::size_t movie;
    bool fits;
    std::size_t boxes;  // when it fits
  };
  for (const Case c :
       {Case{4096, true, 3}, Case{4088, true, 4}, Case{4090, false, 0}, Case{5000, false, 0}}) {
    SCOPED_TRACE(c.movie);
    ravik_test::TempFolder temp;
    ravik_core::GrowingMp4 file(temp.path().string(), "f", 4096);
    file.append("sample", 6);
    EXPECT_EQ(file.finish(movie_of(c.movie)), c.fits);
    const auto boxes = boxes_of(read_all(file.path()));
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, c.fits ? "moov" : "free");
    if (!c.fits) continue;
    EXPECT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(boxes.back(), std::make_pair(std::string("mdat"), std::string("sample")));
  }
}

}  // namespace
