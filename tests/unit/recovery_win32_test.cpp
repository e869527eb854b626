// Taking over a recording cut short on Windows, where a file that is open cannot be deleted
// and the claim on a folder is a file opened without sharing: a folder a running recording
// holds is left alone; a folder left by a killed recording becomes its video, and the folder,
// lock file and all, goes; a folder with a file held open is removed later, not made into a
// video again; a video marked but not moved is moved at the next start.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "core/recorder.h"
#include "core/recording_folder.h"
#include "core/recovery.h"
#include "core/runner.h"
#include "core/wav_file.h"
#include "platform/folder_lock.h"
#include "platform/utf8_path.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::Recovered;

void run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> cmd{ravik_core::ffmpeg_path(), "-hide_banner", "-loglevel", "error",
                               "-y"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  ravik_core::CommandResult result = ravik_core::run(cmd, 300);
  ASSERT_TRUE(result.ok) << result.error;
}

std::vector<fs::path> videos_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".mp4") found.push_back(e.path());
  return found;
}

class RecoveryWindows : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ravik_core::ffmpeg_path().empty()) << "no ffmpeg.exe"; }

  std::string out() const { return platform::from_path(out_); }

  ravik_test::TempFolder temp_;
  fs::path out_ = temp_.path() / "Tarvelo videolar ş";
};

TEST_F(RecoveryWindows, AnotherHandleCannotClaimAHeldFolder) {
  fs::create_directories(out_);
  std::optional<platform::FolderLock> held = platform::FolderLock::take(out());
  ASSERT_TRUE(held);
  EXPECT_FALSE(platform::FolderLock::take(out()));
  std::error_code ec;
  fs::remove(out_ / platform::FOLDER_LOCK_FILE, ec);
  EXPECT_TRUE(ec) << "the held lock file cannot be deleted";
  held->release();
  EXPECT_TRUE(platform::FolderLock::take(out()));
}

TEST_F(RecoveryWindows, ALeftFolderBecomesItsVideoAndGoesWhole) {
  const fs::path folder = out_ / ".yazilir_173000000000";
  fs::create_directories(folder);
  // Two seconds of the screen, as a capture writes them.
  run_ffmpeg({"-f", "gdigrab", "-framerate", "30", "-video_size", "320x240", "-t", "2", "-i",
              "desktop", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
              platform::from_path(folder / "v1.mkv")});
  {
    ravik_core::WavFile wav(platform::from_path(folder / "s1.wav"), 48000);
    wav.write(std::vector<std::int16_t>(2 * 48000 * 2, 1000));
    wav.close();
  }

  std::vector<Recovered> done =
      ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Problem");
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
  EXPECT_FALSE(fs::exists(folder)) << "gone, lock file and all";
  ASSERT_EQ(videos_in(out_).size(), 1u);
  const std::string name = platform::from_path(videos_in(out_)[0].filename());
  EXPECT_TRUE(name.starts_with("Problem_") && name.ends_with("_17-30-00.mp4")) << name;
}

// Two seconds of the screen in `folder`, as a capture writes them, with a second of sound.
void left_recording(const fs::path& folder) {
  fs::create_directories(folder);
  run_ffmpeg({"-f", "gdigrab", "-framerate", "30", "-video_size", "320x240", "-t", "2", "-i",
              "desktop", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
              platform::from_path(folder / "v1.mkv")});
  ravik_core::WavFile wav(platform::from_path(folder / "s1.wav"), 48000);
  wav.write(std::vector<std::int16_t>(2 * 48000, 1000));
  wav.close();
}

// A file of the recording open in another program (a player, a virus scanner) while its
// folder is removed, after a finish or a take-over: the file and the finished mark stay, and
// the next start removes the rest instead of making a second video of it.
TEST_F(RecoveryWindows, AFolderWithAFileHeldOpenIsRemovedLaterNotMadeAgain) {
  for (const bool by_finish : {true, false}) {
    SCOPED_TRACE(by_finish ? "after a finish" : "after a take-over");
    const fs::path folder = out_ / ".yazilir_174500000000";
    left_recording(folder);
    HANDLE held =
        CreateFileW((folder / "s1.wav").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    if (by_finish) {
      const fs::path video = out_ / "Ekran_finished.mp4";
      run_ffmpeg(
          {"-i", platform::from_path(folder / "v1.mkv"), "-c", "copy", platform::from_path(video)});
      std::optional<platform::FolderLock> lock =
          platform::FolderLock::take(platform::from_path(folder));
      ASSERT_TRUE(lock);
      ASSERT_TRUE(
          ravik_core::mark_finished(platform::from_path(folder), platform::from_path(video)));
      ravik_core::remove_recording_folder(platform::from_path(folder), lock);
      EXPECT_FALSE(lock) << "the claim is given up all the same";
    } else {
      std::vector<Recovered> done =
          ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Problem");
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
    }
    EXPECT_TRUE(fs::exists(folder / "s1.wav")) << "an open file cannot be deleted";
    EXPECT_TRUE(fs::exists(folder / ravik_core::FINISHED_MARK));
    CloseHandle(held);

    EXPECT_TRUE(
        ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Problem").empty());
    EXPECT_FALSE(fs::exists(folder));
    ASSERT_EQ(videos_in(out_).size(), 1u) << "one video, never a second";
    fs::remove(videos_in(out_)[0]);
  }
}

// The take-over ended (a kill, a power loss) after the folder was marked and before its video
// was moved to its name: the next start moves it there.
TEST_F(RecoveryWindows, AVideoMarkedButNotMovedIsMovedAtTheNextStart) {
  const fs::path folder = out_ / ".yazilir_175000000000";
  left_recording(folder);
  const fs::path made = folder / ravik_core::MADE_VIDEO;
  run_ffmpeg(
      {"-i", platform::from_path(folder / "v1.mkv"), "-c", "copy", platform::from_path(made)});
  const fs::path named = out_ / "Problem_2026-12-18_17-50-00.mp4";
  ASSERT_TRUE(ravik_core::mark_finished(platform::from_path(folder), platform::from_path(named)));
  const auto size = fs::file_size(made);

  std::vector<Recovered> done =
      ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Problem");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].kind, Recovered::Kind::video);
  EXPECT_EQ(done[0].video, platform::from_path(named));
  EXPECT_EQ(fs::file_size(named), size) << "the video that was made, moved";
  EXPECT_EQ(videos_in(out_).size(), 1u);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RecoveryWindows, AFolderARunningRecordingHoldsIsLeftAlone) {
  ravik_core::RecorderOptions o;
  o.out_dir = out();
  o.sys_audio = false;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), o);
  recorder.start();
  // Frames on the disk: the folder holds something to take over, were it free.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (fs::file_size(platform::to_path(recorder.tmp()) / "v1.mkv", ec) < 20000 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  EXPECT_TRUE(ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Ekran").empty());
  EXPECT_TRUE(fs::exists(platform::to_path(recorder.tmp())));
  EXPECT_TRUE(videos_in(out_).empty());

  const std::string video = recorder.finish();
  EXPECT_TRUE(fs::exists(platform::to_path(video)));
  EXPECT_FALSE(fs::exists(platform::to_path(recorder.tmp()))) << "its own folder goes whole";
}

}  // namespace
