// The real program when ffmpeg is slow to start (an antivirus scanning ffmpeg.exe does this on
// Windows): the start runs off the window thread, the control bar says at once that the
// recording is starting, and a stop pressed meanwhile cancels the start: no error box, no
// video of a fraction of a second, no temporary folder left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/support/media.h"

namespace ravik_e2e {
namespace {

class SlowStart : public ProgramRun {
 protected:
  // The program started with its capture held at its start.
  void start_held() {
    ASSERT_NO_FATAL_FAILURE(use_held_ffmpeg());
    configure({{"countdown", false}, {"clicks", false}});
    hold(Run::capture);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(first_toggle());
    ASSERT_TRUE(wait_held(Run::capture)) << "the capture was not launched";
  }
};

// A stop pressed while nothing seems to happen yet: the start is cancelled without a word,
// nothing is kept, and the next start is taken as usual. The capture is held far longer
// than the recorder's start check, so the stop comes while the start still waits.
TEST_F(SlowStart, AStopDuringTheStartCancelsItWithoutABoxOrAVideo) {
  ASSERT_NO_FATAL_FAILURE(start_held());
  EXPECT_TRUE(ravik_test::wait_for_window("^bar", 40)) << "the bar shows the start at once";
  shot("slow-start-bar");
  ravik_test::press_keys("ctrl+shift+r");
  EXPECT_TRUE(ravik_test::wait_viewable(main_, true, 40)) << "the main window comes back";
  release(Run::capture);
  EXPECT_TRUE(wait_no_capture()) << "the capture is ended";
  EXPECT_TRUE(ravik_test::wait_until([&] { return working_folders().empty(); }, 60))
      << "the temporary folder is removed";

  // A box, had one come, would hold the window thread: the next start would not be taken.
  ravik_test::press_keys("ctrl+shift+r");
  ASSERT_TRUE(ravik_test::wait_viewable(main_, false, 30)) << "a new start is taken";
  EXPECT_FALSE(wait_for_box(1).has_value());
  ChildSeen capture = wait_for_capture();
  ASSERT_TRUE(ravik_test::wait_for_window("^bar", 60));
  wait_for_capture_writing(capture);
  record_for(1.5);
  ASSERT_NE(stop_and_wait_for_result(), 0u);
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u) << "only the second recording's video";
  EXPECT_GT(ravik_test::probe_media(files[0]).duration_s, 1.0);
}

}  // namespace
}  // namespace ravik_e2e
