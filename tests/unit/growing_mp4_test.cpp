// The growing video's file: room kept ahead of the samples for the movie, which goes into it
// at the end with the rest left a free box, or after the samples when it has outgrown it; on
// Windows as well, where a file still open can be neither moved nor deleted.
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

// The movie goes into the room when it fits it (filling it exactly, or with a free box's
// header left for the rest), else after the samples; either way every sample is written once,
// into the one file, which can be moved to the video's name once finished.
TEST(GrowingMp4, PutsTheMovieIntoItsRoomOrAfterTheSamples) {
  struct Case {
    std::size_t movie;
    std::vector<std::string> boxes;
  };
  const std::string before = pattern(5000, 'a');
  const std::string after = pattern(3000, 'A');
  for (const Case& c :
       {Case{4096, {"ftyp", "moov", "mdat"}}, Case{4088, {"ftyp", "moov", "free", "mdat"}},
        Case{4090, {"ftyp", "free", "mdat", "moov"}},
        Case{9000, {"ftyp", "free", "mdat", "moov"}}}) {
    SCOPED_TRACE(c.movie);
    ravik_test::TempFolder temp;
    const std::string path = temp.file("f1.mp4");
    {
      ravik_core::GrowingMp4 file(path, 4096);
      file.append(before.data(), before.size());
      file.append(after.data(), after.size());
      EXPECT_EQ(file.data_size(), before.size() + after.size());
      const bool first = c.boxes[1] == "moov";
      EXPECT_EQ(file.finish(movie_of(c.movie)), first ? ravik_core::GrowingMp4::Layout::movie_first
                                                      : ravik_core::GrowingMp4::Layout::movie_last);
    }
    EXPECT_EQ(platform::folder_entries(temp.path().string()), std::vector<std::string>{"f1.mp4"});
    const auto boxes = boxes_of(read_all(path));
    std::vector<std::string> types;
    for (const auto& [type, content] : boxes) {
      types.push_back(type);
      if (type == "moov") {
        EXPECT_EQ(content, movie_of(c.movie).substr(8));
      }
      if (type == "mdat") {
        EXPECT_EQ(content, before + after);
      }
    }
    EXPECT_EQ(types, c.boxes);
    EXPECT_EQ(platform::move_file(path, temp.file("video.mp4")), "");
  }
}

// A file left unfinished by a recording cut short (with bytes after the samples a record
// names, and a movie half written there by a take-over cut short) is finished from the
// samples kept: whatever follows them goes, and the movie goes into the room or after them.
TEST(GrowingMp4, AFileLeftUnfinishedIsFinishedWithTheSamplesKept) {
  const std::string kept = pattern(5000, 'a');
  const std::string unnamed = pattern(700, 'A');
  for (const std::size_t movie : {std::size_t{4088}, std::size_t{9000}}) {
    SCOPED_TRACE(movie);
    ravik_test::TempFolder temp;
    const std::string path = temp.file("f1.mp4");
    {
      ravik_core::GrowingMp4 file(path, 4096);
      file.append(kept.data(), kept.size());
      file.append(unnamed.data(), unnamed.size());
      file.flush();
    }
    std::ofstream(platform::stream_path(path), std::ios::binary | std::ios::app)
        << movie_of(9000).substr(0, 5000);
    {
      ravik_core::GrowingMp4 file(path, 4096, kept.size());
      EXPECT_EQ(file.data_size(), kept.size());
      file.finish(movie_of(movie));
    }
    std::vector<std::string> types;
    for (const auto& [type, content] : boxes_of(read_all(path))) {
      types.push_back(type);
      if (type == "mdat") {
        EXPECT_EQ(content, kept);
      }
      if (type == "moov") {
        EXPECT_EQ(content, movie_of(movie).substr(8));
      }
    }
    const std::vector<std::string> first{"ftyp", "moov", "free", "mdat"};
    const std::vector<std::string> last{"ftyp", "free", "mdat", "moov"};
    EXPECT_EQ(types, movie < 4096 ? first : last);
  }
}

// A file given up frees the disk at once, also where a file still open cannot be deleted.
TEST(GrowingMp4, DiscardedLeavesNothing) {
  ravik_test::TempFolder temp;
  ravik_core::GrowingMp4 file(temp.file("f1.mp4"), 4096);
  file.append("sample", 6);
  file.discard();
  EXPECT_TRUE(platform::folder_entries(temp.path().string()).empty());
}

}  // namespace
