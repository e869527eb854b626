// Output folders on Windows: one whose files' paths pass the 260 characters of the plain
// Win32 and C run-time calls records and finishes like any other, through the shipped
// ffmpeg.exe (before, the finished video was written and then the finishing step spun for
// ever); one the recording cannot use is refused when it starts, in the user's words (before,
// the library's English text, "File name too long" for a missing drive).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "core/error.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/runner.h"
#include "platform/files.h"
#include "tests/support/media.h"
#include "tests/support/recording.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string CANNOT_WRITE = "Qovluğa yazmaq olmur — başqa qovluq seçin.";
const std::string UNFIT_NAME = "Bu qovluğun adı ilə video hazırlamaq olmur — başqa qovluq seçin.";

// Finishing two short segments takes seconds; a finish that spins never returns.
constexpr auto FINISH_LIMIT = std::chrono::minutes(4);

bool exists(const std::string& path) {
  return platform::file_info(path).kind != platform::FileKind::none;
}

// The recorder's finish, or, when it has not returned within FINISH_LIMIT, the end of this
// test program with a failure: a thread that spins cannot be stopped, and the other tests must
// not wait for it.
std::string finish_within_limit(ravik_core::Recorder& recorder) {
  auto done = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = done->get_future();
  std::thread([&recorder, done] {
    try {
      done->set_value(recorder.finish());
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  }).detach();
  if (result.wait_for(FINISH_LIMIT) != std::future_status::ready) {
    std::fprintf(stderr, "finish has not returned within the limit: it hangs\n");
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  return result.get();
}

TEST(LongOutputFolder, RecordsPausesAndFinishesIntoTheFolder) {
  ravik_test::TempFolder temp;
  const std::string out_dir = ravik_test::long_folder(temp.path().string(), 300);
  ravik_core::RecorderOptions options;
  options.out_dir = out_dir;
  options.sys_audio = false;
  // The test desktop's microphone (scripts/test-windows): its WAV files, and its sound encoded
  // while recording, are written and read in the long folder too.
  options.mic = true;
  options.ff = ravik_core::ffmpeg_path();
  ASSERT_FALSE(options.ff.empty()) << "no ffmpeg.exe on the search path";
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), options);
  recorder.start();
  ravik_test::record_until(recorder, 1.0);
  recorder.pause();
  recorder.resume();
  ravik_test::record_until(recorder, 2.0);

  const std::string video = finish_within_limit(recorder);
  EXPECT_TRUE(video.starts_with(out_dir + "\\Ekran_")) << video;
  const platform::FileInfo info = platform::file_info(video);
  EXPECT_EQ(info.kind, platform::FileKind::file);
  EXPECT_GT(info.size, 1000u);
  // A loaded machine may give fewer frames than the clock: only the copy's length is sure.
  EXPECT_GT(recorder.video_duration(), 0.0);
  EXPECT_FALSE(exists(recorder.tmp()))
      << "the temporary folder is still there, holding: "
      << testing::PrintToString(platform::folder_entries(recorder.tmp()));
  for (const std::string& warning : recorder.errors()) ADD_FAILURE() << warning;
  // Written while recording, in the same long folder, with both segments' pictures and sound
  // read while ffmpeg wrote them; also on a busy machine, where ffmpeg may time one segment's
  // frames in other units (it guesses the screen's rate from the first frames) and writes
  // that into the picture's parameter sets.
  const std::optional<std::string> refusal = recorder.live_join_refusal();
  EXPECT_FALSE(refusal) << *refusal;
  EXPECT_NE(ravik_test::ffmpeg_banner(video).find("Audio: aac"), std::string::npos);

  // The small copy beside it, from the same long folder.
  const std::string small = ravik_core::compress(video, options.ff);
  EXPECT_EQ(platform::file_info(small).kind, platform::FileKind::file) << small;
  EXPECT_NEAR(ravik_core::probe_duration(options.ff, small), recorder.video_duration(), 0.3);
}

struct FolderCase {
  const char* name;
  std::function<std::string(const std::string& root)> out_dir;
  std::string text;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class UnusableOutputFolder : public ::testing::TestWithParam<FolderCase> {
 protected:
  ravik_test::TempFolder temp_;
};

TEST_P(UnusableOutputFolder, IsRefusedAtTheStartInTheUsersWords) {
  ravik_test::expect_start_refused(GetParam().out_dir(temp_.path().string()),
                                   ravik_core::ffmpeg_path(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UnusableOutputFolder,
    ::testing::Values(
        FolderCase{"MissingDrive",
                   [](const std::string&) {
                     // Wine maps C: and Z: (and drives of mounted media); Q: is no drive.
                     EXPECT_FALSE(exists("Q:\\")) << "Q: is a drive here";
                     return std::string("Q:\\Videolar\\Tarvelo");
                   },
                   // What Wine's CreateDirectoryW says of a drive that is not there.
                   CANNOT_WRITE + " (kod: WinError 2)"},
        FolderCase{"FileInTheWay",
                   [](const std::string& root) {
                     ravik_test::write_file(root + "\\videolar", "a file, not a folder");
                     return root + "\\videolar\\Tarvelo";
                   },
                   CANNOT_WRITE + " (kod: WinError 3)"},
        // The join list could not name the parts.
        FolderCase{"LineBreakInAName",
                   [](const std::string& root) { return root + "\\Tarvelo\nvideolar"; },
                   UNFIT_NAME},
        FolderCase{"NameLongerThanTheSystemTakes",
                   [](const std::string& root) { return root + "\\" + std::string(300, 'n'); },
                   UNFIT_NAME},
        FolderCase{"PathLongerThanTheSystemTakes",
                   [](const std::string& root) { return ravik_test::long_folder(root, 33000); },
                   UNFIT_NAME}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
