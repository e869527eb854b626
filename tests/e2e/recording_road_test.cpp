// The road of one recording through the real program in the virtual desktop, driven from
// outside with the shortcuts, the pointer and the window manager's close request, and judged
// by what comes out: windows on the screen, ffmpeg processes, the video files, the
// configuration file and the clipboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/e2e/program_run.h"
#include "tests/support/test_process.h"

namespace ravik_e2e {
namespace {

using ravik_test::press_keys;
using ravik_test::wait_for_window;
using ravik_test::wait_viewable;

// Answers a message box through the keyboard: Return takes its default ("Yes", "OK"),
// Escape its cancelling answer ("No").
void answer_box(unsigned long box, const std::string& key) {
  ravik_test::activate(box);
  press_keys(key);
}

TEST_F(ProgramRun, ScreenModeWithCountdownPauseResumeStopResultAndDelete) {
  configure({{"mic", true}});
  start();
  const double pressed_s = ravik_test::boot_clock_s();
  first_toggle();

  // 3-2-1 on the middle of the (only) monitor, then the capture and the control bar.
  auto countdown = wait_for_window("^countdown", 10);
  ASSERT_TRUE(countdown) << "no countdown";
  shot("countdown");
  ravik_test::ScreenBox cd = ravik_test::window_box(*countdown);
  EXPECT_EQ(cd.x, 960 - cd.w / 2);
  EXPECT_EQ(cd.y, 540 - cd.h / 2);
  ChildSeen first = wait_for_capture();
  const double first_writing_s = wait_for_capture_writing(first);
  EXPECT_GE(first.started_s - pressed_s, 2.4) << "the capture starts after the countdown";
  EXPECT_TRUE(ravik_test::find_windows("^countdown").empty()) << "countdown gone";
  auto bar = wait_for_window("^bar", 30);
  ASSERT_TRUE(bar) << "no control bar";
  EXPECT_FALSE(ravik_test::viewable(main_)) << "main window hidden while recording";
  ravik_test::ScreenBox bar_box = ravik_test::window_box(*bar);
  EXPECT_EQ(bar_box.y, 6);
  EXPECT_EQ(bar_box.x, 960 - bar_box.w / 2);
  record_for(3);
  shot("recording");

  // Pause: the segment closes and the bar's dot turns amber; resume opens a new segment.
  // Each segment is timed from its capture opening its file to its capture's end: the key
  // presses reach the program and ffmpeg some time after they are sent.
  press_keys("ctrl+shift+p");
  ASSERT_TRUE(wait_no_capture()) << "pause closes the capture";
  const double paused_s = ravik_test::boot_clock_s();
  EXPECT_TRUE(ravik_test::wait_until(
      [&] { return ravik_test::screenshot(bar_box).find("#f59e0b").count > 20; }, 10))
      << "amber dot while paused";
  shot("paused");
  record_for(1.5);
  press_keys("ctrl+shift+p");
  ChildSeen second = wait_for_capture(first);
  const double second_writing_s = wait_for_capture_writing(second);
  record_for(2.5);
  press_keys("ctrl+shift+r");
  ASSERT_TRUE(wait_no_capture()) << "stop closes the capture";
  const double stopped_s = ravik_test::boot_clock_s();
  const double recorded_s = (paused_s - first_writing_s) + (stopped_s - second_writing_s);

  unsigned long dialog = wait_for_result();
  ASSERT_NE(dialog, 0u);
  EXPECT_TRUE(ravik_test::find_windows("^bar").empty()) << "control bar closed";
  shot("result");

  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  ravik_test::MediaInfo media = ravik_test::probe_media(files[0]);
  EXPECT_EQ(media.stream_kinds, (std::vector<std::string>{"video", "audio"}));
  EXPECT_NEAR(media.duration_s, recorded_s, 0.5);
  std::printf("recorded %.3f s (two segments; %.3f s from the process starts), video %.3f s\n",
              recorded_s, (paused_s - first.started_s) + (stopped_s - second.started_s),
              media.duration_s);
  EXPECT_EQ(media.width, 1920);
  EXPECT_EQ(media.height, 1080);
  ravik_test::SettingsJson stored = stored_config();
  ASSERT_TRUE(stored["recent"].is_array() && !stored["recent"].empty());
  EXPECT_EQ(stored["recent"][0], files[0]) << "at the head of the recent list";

  // "Sil", answered yes: the video goes and the dialog closes.
  // The pointer leaves the dialog first, so that no button shows its hover colour.
  ravik_test::xdotool({"mousemove", "--sync", "2", "2"});
  ravik_test::ScreenBox box = ravik_test::window_box(dialog);
  ravik_test::Picture::Found del;
  EXPECT_TRUE(ravik_test::wait_until(
      [&] { return (del = ravik_test::screenshot(box).find("#3b1414")).count > 100; }, 20))
      << "the delete button's colour";
  ravik_test::click_at(box.x + del.x, box.y + del.y);
  auto question = wait_for_window("^Sil$", 30);
  ASSERT_TRUE(question);
  answer_box(*question, "Return");
  EXPECT_TRUE(ravik_test::wait_until([&] { return videos().empty(); }, 30));
  EXPECT_TRUE(wait_viewable(dialog, false, 30)) << "the dialog closes";
  EXPECT_TRUE(program_->running());
}

TEST_F(ProgramRun, RegionModeRecordsTheDraggedRectangleMadeEven) {
  configure({{"area", "region"}, {"countdown", false}});
  start();
  first_toggle();
  auto picker = wait_for_window("^picker", 30);
  ASSERT_TRUE(picker) << "no area picker";
  ravik_test::drag(300, 200, 601, 401);  // 301 × 201 pixels
  wait_for_capture();
  auto bar = wait_for_window("^bar", 30);
  ASSERT_TRUE(bar);
  ravik_test::ScreenBox bar_box = ravik_test::window_box(*bar);
  EXPECT_EQ(bar_box.y, 206) << "6 pixels below the rectangle's top";
  EXPECT_EQ(bar_box.x, 300 + 150 - bar_box.w / 2);
  record_for(2);
  ASSERT_NE(stop_and_wait_for_result(), 0u);
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  ravik_test::MediaInfo media = ravik_test::probe_media(files[0]);
  EXPECT_EQ(media.width, 300);
  EXPECT_EQ(media.height, 200);
  EXPECT_EQ(media.stream_kinds.at(0), "video");
}

TEST_F(ProgramRun, EscapeInThePickerBringsTheMainWindowBack) {
  configure({{"area", "region"}});
  start();
  first_toggle();
  auto picker = wait_for_window("^picker", 30);
  ASSERT_TRUE(picker);
  press_keys("Escape");  // the picker takes the keyboard focus itself
  EXPECT_TRUE(wait_viewable(main_, true, 30));
  EXPECT_TRUE(ffmpeg().empty());
  // A new start is accepted at once.
  first_toggle();
  EXPECT_TRUE(wait_for_window("^picker", 30));
}

// A window of another program with a non-ASCII title, recorded by that title; once it is
// closed, the start fails with the recorder's error box and the main window comes back.
TEST_F(ProgramRun, WindowModeRecordsTheWindowAndAClosedWindowGivesTheErrorBox) {
  const std::string title = "Sınaq pəncərəsi";
  // wish names the window's class after the script: "Ravik_target.tcl".
  const fs::path script = dir_.path() / "ravik_target.tcl";
  std::ofstream(script) << "wm title . {" << title
                        << "}\nwm geometry . 400x300+700+300\n. configure -background #2050a0\n";
  auto target = ravik_test::start_wish(script.string());
  ASSERT_TRUE(wait_for_window("^Ravik_target", 60, "--class"));
  configure({{"area", "window"}, {"window", title}, {"countdown", false}});
  start();
  first_toggle();
  wait_for_capture();
  ASSERT_TRUE(wait_for_window("^bar", 30));
  record_for(2);
  ASSERT_NE(stop_and_wait_for_result(), 0u);
  std::vector<std::string> files = videos();
  ASSERT_EQ(files.size(), 1u);
  ravik_test::MediaInfo media = ravik_test::probe_media(files[0]);
  EXPECT_EQ(media.width, 400);
  EXPECT_EQ(media.height, 300);

  target.reset();  // the window closes
  ASSERT_TRUE(ravik_test::wait_until(
      [] { return ravik_test::find_windows("^Ravik_target", true, "--class").empty(); }, 30));
  press_keys("ctrl+shift+r");
  auto error_box = wait_for_box();
  ASSERT_TRUE(error_box) << "no error box";
  shot("window-missing");
  EXPECT_TRUE(ravik_test::viewable(main_)) << "the main window is back";
  EXPECT_TRUE(ravik_test::find_windows("^bar").empty());
  answer_box(*error_box, "Return");
  EXPECT_TRUE(wait_viewable(*error_box, false, 30));
  EXPECT_TRUE(ffmpeg().empty());
  EXPECT_EQ(videos().size(), 1u);
}

// Two clicks on the start button and Ctrl+Shift+R during the countdown: one recording.
TEST_F(ProgramRun, DoubleStartGivesOneRecording) {
  configure({});
  start();
  ravik_test::xdotool({"mousemove", "--sync", "2", "2"});
  ravik_test::ScreenBox main_box = ravik_test::window_box(main_);
  ravik_test::Picture::Found go;
  ASSERT_TRUE(ravik_test::wait_until(
      [&] { return (go = ravik_test::screenshot(main_box).find("#dc2626")).count > 1000; }, 20))
      << "the start button's colour";
  ravik_test::xdotool({"mousemove", "--sync", std::to_string(main_box.x + go.x),
                       std::to_string(main_box.y + go.y), "click", "--repeat", "2", "--delay", "30",
                       "1"});
  ASSERT_TRUE(wait_for_window("^countdown", 30));
  press_keys("ctrl+shift+r");
  ChildSeen capture = wait_for_capture();
  ASSERT_TRUE(wait_for_window("^bar", 30));
  record_for(2);
  EXPECT_EQ(ffmpeg(), std::vector<ChildSeen>{capture}) << "one capture";
  EXPECT_EQ(ravik_test::find_windows("^bar").size(), 1u) << "one control bar";
  EXPECT_EQ(ravik_test::find_windows("^clicks").size(), 1u) << "one click overlay";
  ASSERT_NE(stop_and_wait_for_result(), 0u);
  EXPECT_EQ(videos().size(), 1u);
}

// The window manager's close request while recording asks first: "No" goes on recording,
// "Yes" stops and prepares the video.
TEST_F(ProgramRun, ClosingWhileRecordingAsksNoKeepsRecordingYesStops) {
  configure({{"countdown", false}});
  start();
  first_toggle();
  ChildSeen capture = wait_for_capture();
  auto bar = wait_for_window("^bar", 30);
  ASSERT_TRUE(bar);

  ravik_test::send_close_request(main_);
  auto question = wait_for_box();
  ASSERT_TRUE(question) << "no question";
  shot("close-question");
  answer_box(*question, "Escape");
  ASSERT_TRUE(wait_viewable(*question, false, 30));
  record_for(1);
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(ffmpeg(), std::vector<ChildSeen>{capture}) << "still recording";
  EXPECT_TRUE(ravik_test::viewable(*bar));
  EXPECT_FALSE(ravik_test::viewable(main_));

  ravik_test::send_close_request(main_);
  question = wait_for_box();
  ASSERT_TRUE(question);
  answer_box(*question, "Return");
  EXPECT_TRUE(wait_viewable(main_, true, 60)) << "the main window is back";
  EXPECT_TRUE(wait_for_window("^Video haz", 300)) << "the video is prepared";
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(videos().size(), 1u);
}

}  // namespace
}  // namespace ravik_e2e
