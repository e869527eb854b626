// The rules of taking over a recording cut short, without ffmpeg: when it began, its sound
// files' headers, and the claim that keeps two programs off one folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/recording_folder.h"
#include "core/recovery.h"
#include "core/wav_file.h"
#include "platform/folder_lock.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::LocalTime;

struct StartCase {
  const char* name;
  const char* folder;
  LocalTime earliest_file;
  LocalTime expected;
};

void PrintTo(const StartCase& c, std::ostream* out) {
  *out << c.name;
}

class RecordingStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(RecordingStart, TimeFromTheNameDayFromTheFiles) {
  const LocalTime got = ravik_core::recording_start(GetParam().folder, GetParam().earliest_file);
  const LocalTime& want = GetParam().expected;
  EXPECT_EQ(
      std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second}),
      std::vector<int>({want.year, want.month, want.day, want.hour, want.minute, want.second}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordingStart,
    ::testing::Values(
        StartCase{"SameDay",
                  ".yazilir_140309000512",
                  {2026, 3, 7, 14, 3, 11, 0},
                  {2026, 3, 7, 14, 3, 9, 0}},
        StartCase{"FileInTheSameSecond",
                  ".yazilir_140309999999",
                  {2026, 3, 7, 14, 3, 9, 0},
                  {2026, 3, 7, 14, 3, 9, 0}},
        // The first file was written after midnight: the recording began the day before.
        StartCase{"PastMidnight",
                  ".yazilir_235958000001",
                  {2026, 3, 1, 0, 0, 4, 0},
                  {2026, 2, 28, 23, 59, 58, 0}},
        StartCase{"PastNewYear",
                  ".yazilir_235959123456",
                  {2026, 1, 1, 0, 0, 1, 0},
                  {2025, 12, 31, 23, 59, 59, 0}},
        StartCase{"NoTimeInTheName",
                  ".yazilir_kohne",
                  {2026, 3, 7, 9, 1, 2, 0},
                  {2026, 3, 7, 9, 1, 2, 0}},
        StartCase{"NoTimeOfDay",
                  ".yazilir_996000000000",
                  {2026, 3, 7, 9, 1, 2, 0},
                  {2026, 3, 7, 9, 1, 2, 0}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

std::uint32_t le32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// A recorder killed before it brought its header up to date leaves sizes that say less than
// the file holds, or nothing at all, and perhaps half a frame at the end.
TEST(WavRepair, SizesFollowTheFileInWholeFrames) {
  ravik_test::TempFolder dir;
  const fs::path wav = dir.path() / "s1.wav";
  {
    ravik_core::WavFile file(platform::from_path(wav), 48000);
    file.write(std::vector<std::int16_t>(2 * 1000, 1000));
    file.close();
  }
  std::string bytes = ravik_test::read_file(wav);
  for (std::size_t at : {4u, 40u}) bytes.replace(at, 4, std::string(4, '\0'));
  bytes += std::string(4 * 500 + 3, '\x01');  // 500 frames more and a frame cut short
  ravik_test::write_file(wav, bytes);

  ASSERT_TRUE(ravik_core::repair_wav_sizes(platform::from_path(wav)));
  const std::string repaired = ravik_test::read_file(wav);
  EXPECT_EQ(le32_at(repaired, 40), 4u * 1500);
  EXPECT_EQ(le32_at(repaired, 4), 36u + 4 * 1500);
  EXPECT_EQ(repaired.size(), bytes.size()) << "no sound is cut away";
}

TEST(WavRepair, LeavesOtherFilesAlone) {
  ravik_test::TempFolder dir;
  const fs::path other = dir.path() / "s1.wav";
  const std::string bytes(100, 'x');
  ravik_test::write_file(other, bytes);
  EXPECT_FALSE(ravik_core::repair_wav_sizes(platform::from_path(other)));
  EXPECT_EQ(ravik_test::read_file(other), bytes);
}

TEST(FolderLock, OneHolderAtATime) {
  ravik_test::TempFolder dir;
  const std::string folder = platform::from_path(dir.path());
  std::optional<platform::FolderLock> first = platform::FolderLock::take(folder);
  ASSERT_TRUE(first);
  EXPECT_FALSE(platform::FolderLock::take(folder)) << "held by the first";
  first->release();
  EXPECT_TRUE(platform::FolderLock::take(folder)) << "free once released";
}

TEST(FolderLock, AFolderThatIsNotThereCannotBeClaimed) {
  ravik_test::TempFolder dir;
  EXPECT_FALSE(platform::FolderLock::take(dir.file("yoxdur")));
}

// The holder removes its folder whole, lock file and all (Windows deletes no open file).
TEST(RecordingFolder, TheHolderRemovesItWhole) {
  ravik_test::TempFolder dir;
  const fs::path folder = dir.path() / ".yazilir_120000000000";
  fs::create_directories(folder / "alt");
  ravik_test::write_file(folder / "v1.mkv", "video");
  ravik_test::write_file(folder / "alt" / "x", "x");
  std::optional<platform::FolderLock> lock =
      platform::FolderLock::take(platform::from_path(folder));
  ASSERT_TRUE(lock);
  ravik_core::remove_recording_folder(platform::from_path(folder), lock);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(lock) << "the claim is given up";
}

}  // namespace
