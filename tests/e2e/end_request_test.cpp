// The real program asked from outside to end while a message box waits for a user who may be
// gone (a logout sends SIGTERM): the request is carried out whatever box is open, a
// recording is finished into its video first, and a second request does not give that video
// up.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/support/media.h"

namespace ravik_e2e {
namespace {

class EndRequestRun : public ProgramRun {
 protected:
  // The program recording the screen (or what `settings` choose), without countdown or click
  // rings, for 2 s from the moment its capture writes.
  void record_two_seconds(ravik_test::SettingsJson settings = ravik_test::SettingsJson::object()) {
    settings["countdown"] = false;
    settings["clicks"] = false;
    configure(settings);
    start();
    first_toggle();
    ChildSeen capture = wait_for_capture();
    wait_for_capture_writing(capture);
    ASSERT_TRUE(ravik_test::wait_for_window("^bar", 30));
    record_for(2);
  }
};

// The video being written is not given up for a second request: a logout or an impatient
// Ctrl+C sends several. Finishing is held at its first ffmpeg run until both have come: the
// recording is without sound, so that its segment is copied into its part after the stop
// (with sound, no ffmpeg runs after the stop).
TEST_F(EndRequestRun, ASecondRequestWhileFinishingStillGivesTheVideo) {
  ASSERT_NO_FATAL_FAILURE(use_held_ffmpeg());
  ASSERT_NO_FATAL_FAILURE(record_two_seconds({{"sys_audio", false}, {"mic", false}}));
  hold(Run::other);
  ASSERT_EQ(kill(pid(), SIGTERM), 0);
  ASSERT_TRUE(wait_held(Run::other)) << "finishing did not begin";
  ASSERT_EQ(kill(pid(), SIGTERM), 0);
  EXPECT_FALSE(ravik_test::wait_until([&] { return !program_->running(); }, 3))
      << "ended before the video was written";
  release(Run::other);
  ASSERT_TRUE(ravik_test::wait_until([&] { return !program_->running(); }, 300));
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(ravik_test::probe_media(files[0]).duration_s, 1.0);
  EXPECT_EQ(stored_config()["recent"][0], files[0]);
  EXPECT_TRUE(working_folders().empty());
}

// A box waits for a user who may be gone (a logout sends SIGTERM): the request is carried out
// whatever box is open. Without a recording the program ends at once.
TEST_F(EndRequestRun, ARequestWithABoxOpenAndNoRecordingEndsTheProgram) {
  configure({{"area", "window"}, {"window", ""}});
  start();
  std::optional<unsigned long> box;
  // The shortcut may come before the program listens: pressed until the box shows.
  for (int attempt = 0; attempt < 10 && !box; ++attempt) {
    ravik_test::press_keys("ctrl+shift+r");
    box = wait_for_box(3);
  }
  ASSERT_TRUE(box) << "no \"Pəncərə seçilməyib.\" box";
  ASSERT_EQ(kill(pid(), SIGTERM), 0);
  EXPECT_TRUE(ravik_test::wait_until([&] { return !program_->running(); }, 60))
      << "the box held the program";
  EXPECT_TRUE(videos().empty());
}

// The recorded window closed during a pause: the resume's error box is open when the request
// comes. The recording is finished into its video all the same, and the program ends.
TEST_F(EndRequestRun, ARequestWithABoxOpenDuringARecordingFinishesTheVideo) {
  const std::string title = "Recorded window " + std::to_string(getpid());
  const fs::path script = dir_.path() / "window.tcl";
  std::ofstream(script) << "wm title . {" << title << "}\nwm geometry . 320x240+100+100\n"
                        << "pack [canvas .c -background #3060c0]\n";
  auto target = ravik_test::start_wish(script.string());
  ASSERT_TRUE(ravik_test::wait_for_window("^" + title + "$", 60));
  ASSERT_NO_FATAL_FAILURE(record_two_seconds({{"area", "window"}, {"window", title}}));
  ravik_test::press_keys("ctrl+shift+p");
  ASSERT_TRUE(wait_no_capture()) << "paused";
  target.reset();
  ASSERT_TRUE(ravik_test::wait_until(
      [&] { return ravik_test::find_windows("^" + title + "$", false).empty(); }, 60));
  ravik_test::press_keys("ctrl+shift+p");
  ASSERT_TRUE(wait_for_box(120)) << "no box for the failed resume";
  shot("resume-failed-box");
  ASSERT_EQ(kill(pid(), SIGTERM), 0);
  ASSERT_TRUE(ravik_test::wait_until([&] { return !program_->running(); }, 300))
      << "the box held the program";
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(ravik_test::probe_media(files[0]).duration_s, 1.0);
  EXPECT_TRUE(working_folders().empty());
}

}  // namespace
}  // namespace ravik_e2e
