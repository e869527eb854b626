// The real program killed while it records (SIGKILL: no time for anything, as Task Manager's
// "End task" or a power loss), then started again: the recording's video is made at the start
// from what reached the disk, and heads the recent list; the temporary folder goes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "core/recording_folder.h"
#include "tests/e2e/program_run.h"

namespace ravik_e2e {
namespace {

class KilledProgram : public ProgramRun {};

TEST_F(KilledProgram, TheNextStartMakesTheVideoOfTheRecordingCutShort) {
  configure({{"countdown", false}, {"clicks", false}});
  start();
  const auto began = std::chrono::steady_clock::now();
  first_toggle();
  ChildSeen first = wait_for_capture();
  ASSERT_TRUE(ravik_test::wait_for_window("^bar", 30));
  ASSERT_TRUE(wait_for_segment(videos_, "v1.mkv", 100000));
  record_for(2);
  ravik_test::press_keys("ctrl+shift+p");
  ASSERT_TRUE(wait_no_capture()) << "paused";
  ravik_test::press_keys("ctrl+shift+p");
  wait_for_capture(first);
  ASSERT_TRUE(wait_for_segment(videos_, "v2.mkv", 100000));
  record_for(2);
  program_->stop(SIGKILL);
  const double recorded_at_most =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ASSERT_TRUE(ravik_test::wait_until([&] { return ffmpeg().empty(); }, 30));
  ASSERT_EQ(temporary_folders(videos_).size(), 1u) << "what the kill left";
  ASSERT_TRUE(videos().empty());
  // The sound's measured offsets outlive the program, the running segment's too.
  const std::string left = temporary_folders(videos_)[0];
  for (std::size_t segment : {1u, 2u}) {
    const std::string sound = "s" + std::to_string(segment) + ".wav";
    EXPECT_EQ(ravik_core::kept_sound_places(left, segment).count(sound), 1u) << sound;
  }

  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ravik_test::wait_until(
      [&] { return videos().size() == 1 && temporary_folders(videos_).empty(); }, 300))
      << "the video is made and the folder goes";
  const std::string video = videos()[0];
  const double duration = ravik_test::probe_media(video).duration_s;
  std::printf("video of %.3f s from a recording of at most %.3f s\n", duration, recorded_at_most);
  EXPECT_GT(duration, 3.0) << "both segments, the second up to what reached the disk";
  EXPECT_LT(duration, recorded_at_most);
  EXPECT_EQ(ravik_test::probe_media(video).stream_kinds,
            std::vector<std::string>({"video", "audio"}));
  EXPECT_TRUE(ravik_test::wait_until([&] { return stored_config()["recent"][0] == video; }, 30))
      << "at the head of the recent list";
  EXPECT_FALSE(wait_for_box(3)) << "nothing to complain about";
  EXPECT_TRUE(program_->running());
}

}  // namespace
}  // namespace ravik_e2e
