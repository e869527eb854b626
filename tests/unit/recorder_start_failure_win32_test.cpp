// A start that fails leaves no temporary folder behind on Windows, where a file still open
// cannot be deleted: the sound recorders hold their WAV files open while they run. With the
// microphone on (WASAPI, from the virtual desktop's sound server) a folder left over would hold
// m1.wav.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "core/error.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace {

// Which ffmpeg.exe the recorder is given.
enum class Program { real, missing, garbage };

struct FailedStart {
  const char* name;
  Program program;
  ravik_core::Area area;
  const char* message_start;
};

void PrintTo(const FailedStart& start, std::ostream* out) {
  *out << start.name;
}

class RecorderStartFailure : public ::testing::TestWithParam<FailedStart> {};

TEST_P(RecorderStartFailure, RemovesTheTemporaryFolder) {
  ravik_test::TempFolder videos;
  ravik_core::RecorderOptions options;
  options.out_dir = videos.path().string();
  options.sys_audio = false;
  options.mic = true;
  switch (GetParam().program) {
    case Program::real:
      options.ff = ravik_core::ffmpeg_path();
      break;
    case Program::missing:
      options.ff = videos.file("yoxdur\\ffmpeg.exe");
      break;
    case Program::garbage:
      // There, but no program: what a broken download or a virus scanner leaves.
      options.ff = videos.file("ffmpeg.exe");
      ravik_test::write_file(platform::to_path(options.ff), std::string(8192, 'z'));
      break;
  }
  ASSERT_FALSE(options.ff.empty()) << "no ffmpeg.exe on the search path";
  ravik_core::Recorder recorder(GetParam().area, options);
  try {
    recorder.start();
    FAIL() << "the start succeeded";
  } catch (const ravik_core::UserError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with(GetParam().message_start)) << e.what();
  }
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_FALSE(std::filesystem::exists(platform::to_path(recorder.tmp())))
      << recorder.tmp() << " is still there";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RecorderStartFailure,
    ::testing::Values(
        FailedStart{"WindowClosedBeforeTheStart", Program::real,
                    ravik_core::Area::window("Bağlanmış pəncərə"), "Yazı başlamadı. "},
        FailedStart{"FfmpegMissing", Program::missing, ravik_core::Area::rect(0, 0, 320, 240),
                    "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: WinError "},
        FailedStart{"FfmpegIsNoProgram", Program::garbage, ravik_core::Area::rect(0, 0, 320, 240),
                    "ffmpeg.exe işə düşmədi — proqramı yenidən quraşdırın. (kod: WinError "}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return info.param.name; });

}  // namespace
