// The WAV file writer: whole after every write, and its size limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/wav_file.h"
#include "tests/support/wav_reader.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::WavFile;

// Gives each test an empty folder of its own, named after the process and the test, so that runs
// side by side don't share files. SetUp clears it first, since a process id can come round again
// after a run that left its folder behind.
class WavFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ravik-wav-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(WavFileTest, NewFileIsAValidHeaderAlone) {
  WavFile wav(path("a.wav"), 48000);
  EXPECT_EQ(ravik_test::wav_problem(path("a.wav")), "");
  auto contents = ravik_test::read_wav(path("a.wav"));
  EXPECT_EQ(contents.file_bytes, 44u);
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36.
  EXPECT_EQ(contents.riff_size, 36u);
  EXPECT_EQ(contents.data_size, 0u);
}

TEST_F(WavFileTest, ExistingFileIsReplaced) {
  {
    WavFile first(path("a.wav"), 48000);
    // Brings the first file to 44 + 48000 * 4 = 192044 bytes, so 44 at the end shows that the old
    // sound is gone.
    first.write_silence(48000);
    first.close();
  }
  WavFile second(path("a.wav"), 48000);
  EXPECT_EQ(fs::file_size(path("a.wav")), 44u);
}

TEST_F(WavFileTest, SamplesAreLittleEndianAndSizesFollowEveryWrite) {
  WavFile wav(path("a.wav"), 48000);
  // Samples of the two channels alternate, so these four values are 2 frames; with the silence
  // that makes 100002.
  wav.write({1, -2, 32767, -32767});
  EXPECT_EQ(ravik_test::wav_problem(path("a.wav")), "");
  wav.write_silence(100000);  // more than one internal chunk of zeros
  EXPECT_EQ(ravik_test::wav_problem(path("a.wav")), "");
  wav.close();
  auto contents = ravik_test::read_wav(path("a.wav"));
  EXPECT_EQ(contents.frames(), 100002u);
  EXPECT_EQ(std::vector<std::int16_t>(contents.samples.begin(), contents.samples.begin() + 5),
            (std::vector<std::int16_t>{1, -2, 32767, -32767, 0}));
  EXPECT_THROW(wav.write({1, 1}), std::runtime_error);
}

TEST_F(WavFileTest, BlockPastTheSizeLimitIsRefusedAndTheFileStaysWhole) {
  // The limit counts bytes of sound: 4000 bytes are 1000 frames. After 600 frames 400 still fit,
  // so 600 and 401 are refused whole and exactly 400 is taken.
  WavFile wav(path("a.wav"), 48000, 4 * 1000);
  wav.write(std::vector<std::int16_t>(2 * 600, 7));
  EXPECT_THROW(wav.write(std::vector<std::int16_t>(2 * 600, 9)), std::runtime_error);
  EXPECT_THROW(wav.write_silence(401), std::runtime_error);
  wav.write_silence(400);
  wav.close();
  EXPECT_EQ(ravik_test::wav_problem(path("a.wav")), "");
  EXPECT_EQ(ravik_test::read_wav(path("a.wav")).frames(), 1000u);
}

TEST(WavFileLimit, ThirtyTwoBitFieldsHoldAtMostThisManyFrames) {
  // That many frames take 4294967256 bytes; the 36 header bytes bring the RIFF size to 4294967292,
  // and one more frame would overflow the field.
  EXPECT_EQ(WavFile::MAX_DATA_BYTES / 4, 1073741814u);
  EXPECT_LE(36 + WavFile::MAX_DATA_BYTES, 4294967295u);
}

TEST_F(WavFileTest, FolderThatDoesNotExistIsAnErrorWithThePath) {
  std::string missing = path("no such folder/a.wav");
  try {
    WavFile wav(missing, 48000);
    FAIL() << "created a file in a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
