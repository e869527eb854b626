// The real program ending while it records, driven from outside: a request to end (SIGTERM,
// Ctrl+C's SIGINT) finishes the video first; a kill that leaves no time for anything takes
// the capture with it and leaves the recorded part on disk; a capture that dies under the
// program is reported and its video kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/e2e/program_run.h"
#include "tests/support/media.h"

namespace ravik_e2e {
namespace {

// Whether the process has ended: no longer there, or a zombie waiting for whoever adopted it.
bool process_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The program recording the screen, without countdown or click rings, for 2 s from the moment
// its frames reach the disk; `capture` is its ffmpeg.
class EndingRun : public ProgramRun {
 protected:
  void record_two_seconds(ChildSeen& capture) {
    configure({{"countdown", false}, {"clicks", false}});
    start();
    first_toggle();
    capture = wait_for_capture();
    ASSERT_TRUE(ravik_test::wait_for_window("^bar", 30));
    ASSERT_TRUE(wait_for_segment(videos_, "v1.mkv", 100000));
    record_for(2);
  }
};

struct EndCase {
  std::string name;
  int signal;
  bool paused;  // the request comes while the recording is paused
};

class EndRequest : public EndingRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRequest, FinishesTheVideoThenTheProgramEnds) {
  ChildSeen capture;
  ASSERT_NO_FATAL_FAILURE(record_two_seconds(capture));
  if (GetParam().paused) {
    ravik_test::press_keys("ctrl+shift+p");
    ASSERT_TRUE(wait_no_capture()) << "paused";
  }
  ASSERT_EQ(kill(pid(), GetParam().signal), 0);
  ASSERT_TRUE(ravik_test::wait_until([&] { return !program_->running(); }, 300))
      << "the program ends once the video is written";
  EXPECT_TRUE(process_gone(capture.pid));

  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  const double duration = ravik_test::probe_media(files[0]).duration_s;
  std::printf("%s: video of %.3f s\n", GetParam().name.c_str(), duration);
  EXPECT_GT(duration, 1.0);
  EXPECT_EQ(stored_config()["recent"][0], files[0]) << "kept in the recent list";
  EXPECT_TRUE(temporary_folders(videos_).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, EndRequest,
                         ::testing::Values(EndCase{"sigterm_recording", SIGTERM, false},
                                           EndCase{"sigint_recording", SIGINT, false},
                                           EndCase{"sigterm_paused", SIGTERM, true}),
                         [](const auto& info) { return info.param.name; });

// SIGKILL gives the program no time at all: its capture ends with it (and closes its file),
// and what was recorded stays in the temporary folder, playable.
TEST_F(EndingRun, AKilledProgramLeavesNoCaptureRunningAndKeepsThePart) {
  ChildSeen capture;
  ASSERT_NO_FATAL_FAILURE(record_two_seconds(capture));
  program_->stop(SIGKILL);
  EXPECT_TRUE(ravik_test::wait_until([&] { return process_gone(capture.pid); }, 30))
      << "the capture went on without the program";

  std::vector<fs::path> left = temporary_folders(videos_);
  ASSERT_EQ(left.size(), 1u);
  const fs::path part = left[0] / "v1.mkv";
  ASSERT_TRUE(fs::exists(part));
  // The capture dies without closing its file (its error output's reader is gone, so it
  // gets SIGPIPE): the file has no length of its own, but its frames play.
  const std::string frames = ravik_test::ffmpeg_stdout(
      {"-v", "error", "-xerror", "-i", part.string(), "-map", "0:v", "-f", "framecrc", "-"});
  std::size_t count = 0;
  for (std::size_t at = 0; (at = frames.find('\n', at)) != std::string::npos; ++at)
    if (at + 1 < frames.size() && frames[at + 1] != '#') ++count;
  EXPECT_GT(count, 30u) << "more than a second at 30 frames per second";
}

// ffmpeg killed under the program: the recording stops at once, the main window comes back,
// and the result dialog offers the video of what was recorded.
TEST_F(EndingRun, AKilledCaptureStopsTheRecordingAndKeepsItsVideo) {
  ChildSeen capture;
  ASSERT_NO_FATAL_FAILURE(record_two_seconds(capture));
  kill(capture.pid, SIGKILL);
  EXPECT_TRUE(ravik_test::wait_viewable(main_, true, 30)) << "the main window comes back";
  ASSERT_TRUE(ravik_test::wait_for_window("^Video haz", 300)) << "no result dialog";
  shot("capture-lost");
  EXPECT_TRUE(ravik_test::find_windows("^bar").empty());
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(ravik_test::probe_media(files[0]).duration_s, 1.0);
  EXPECT_TRUE(program_->running());
}

}  // namespace
}  // namespace ravik_e2e
