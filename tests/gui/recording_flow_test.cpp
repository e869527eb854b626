// The recording flow of the main window in the virtual desktop, with the real recorder, the
// real ffmpeg and the real windows: start with its checks and the preparing rule, countdown,
// pause, stop, finishing through the queue, the end of a recording and the close question.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/aid_geometry.h"
#include "app/app.h"
#include "app/control_bar.h"
#include "app/countdown.h"
#include "app/result_dialog.h"
#include "core/recorder.h"
#include "core/screens.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/held_ffmpeg.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"
#include "tk/command.h"

using namespace tq_ravik;
using namespace std::chrono_literals;
using ravik_test::SettingsJson;
namespace fs = std::filesystem;

namespace {

const std::string START = "  Yazmağa başla   (Ctrl+Shift+R)";
const std::string STATUS = "Fasilə: Ctrl+Shift+P  ·  Proqram kiçildilsə də qısayollar işləyir";

TEST(RecentList, NewestFirstAtMostTenExactDuplicatesDropped) {
  struct Case {
    std::vector<std::string> recent;
    std::string path;
    std::vector<std::string> expected;
  };
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("v" + std::to_string(i));
  std::vector<std::string> new_then_nine{"new"};
  new_then_nine.insert(new_then_nine.end(), ten.begin(), ten.begin() + 9);
  std::vector<std::string> twelve = ten;
  twelve.insert(twelve.end(), {"v10", "v11"});
  const std::vector<Case> cases = {
      {{}, "a", {"a"}},
      {{"a", "b", "c"}, "b", {"b", "a", "c"}},
      {ten, "new", new_then_nine},
      {ten, "v9", {"v9", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8"}},
      {twelve, "new", new_then_nine},
      {{"C:/Video/A.mp4"}, "C:/Video/a.mp4", {"C:/Video/a.mp4", "C:/Video/A.mp4"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recent_with(c.recent, c.path), c.expected)
        << ::testing::PrintToString(c.recent) << " + " << c.path;
  }
}

// The stand-in ffmpeg that holds its runs, first on the search path while this lives.
struct HeldFfmpegOnPath {
  explicit HeldFfmpegOnPath(const ravik_test::TempFolder& dir)
      : bin(made_folder(dir.path() / "bin")),
        ffmpeg(bin, dir.path()),
        path("PATH", bin.string() + ":" + getenv("PATH")) {}
  static fs::path made_folder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }
  fs::path bin;
  ravik_test::HeldFfmpeg ffmpeg;
  ravik_test::ScopedEnv path;
};

class RecordingFlow : public main_window_test::PrivateFolders {
 protected:
  bool pump_until(App& app, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = 60s) {
    return gui_test::pump_until(app.interp(), done, timeout);
  }
  static bool shown(App& app) { return app.interp().call("wm", "state", ".") == "normal"; }
  static bool withdrawn(App& app) { return app.interp().call("wm", "state", ".") == "withdrawn"; }
  // Runs the event loop until the recording runs with its control bar.
  bool recording(App& app) {
    return pump_until(app,
                      [&] { return app.flow().phase() == Phase::recording && app.flow().bar(); });
  }
  bool finished(App& app) {
    return pump_until(
        app, [&] { return app.flow().phase() == Phase::idle && !app.flow().rec(); }, 300s);
  }
  // Finishing ends with one result dialog, for a video that exists.
  ::testing::AssertionResult finished_with_a_video(App& app) {
    if (!finished(app)) return ::testing::AssertionFailure() << "finishing did not end";
    const std::vector<ResultDialog*> shown = dialogs(app);
    if (shown.size() != 1)
      return ::testing::AssertionFailure() << shown.size() << " result dialogs";
    if (!fs::exists(shown[0]->video_path()))
      return ::testing::AssertionFailure() << shown[0]->video_path() << " does not exist";
    return ::testing::AssertionSuccess();
  }
  // A window of another program, titled `title`, open until the pointer goes.
  std::unique_ptr<ravik_test::TestProcess> open_window(const std::string& title) {
    const fs::path script = dir_.path() / "window.tcl";
    std::ofstream(script) << "wm title . {" << title << "}\nwm geometry . 300x200+100+100\n";
    return ravik_test::start_wish(script.string());
  }
  static bool window_listed(const std::string& title) {
    std::vector<std::string> titles = ravik_core::windows_list();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  }
};

TEST_F(RecordingFlow, MissingFfmpegRefusesTheStartWithoutSaving) {
  fs::create_directories(dir_.path() / "empty-path");
  ravik_test::ScopedEnv no_path("PATH", dir_.file("empty-path"));
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  pump_until(app, [&] { return !boxes.seen().empty(); });  // the start-up notice
  app.flow().start_recording();
  ASSERT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(boxes.seen()[1].title, "Tarvelo Ravik yazısı");
  EXPECT_EQ(boxes.seen()[1].text,
            "ffmpeg.exe tapılmadı — proqramı yenidən quraşdırın. (kod: Errno 2)");
  EXPECT_EQ(boxes.seen()[1].icon, "::tk::icons::error");
  EXPECT_FALSE(fs::exists(dir_.path() / "config" / "Tarvelo" / "ravik.json")) << "not saved";
  EXPECT_FALSE(app.flow().rec());
  EXPECT_EQ(app.flow().phase(), Phase::idle);
  EXPECT_TRUE(shown(app));
}

TEST_F(RecordingFlow, CountdownThenRecorderBarAndRingsThenStopFinishesIntoTheResultDialog) {
  configure({});
  App app;
  ASSERT_TRUE(pump_until(app, [&] { return shown(app); }));
  app.flow().start_recording();
  EXPECT_EQ(app.flow().phase(), Phase::preparing);
  EXPECT_TRUE(withdrawn(app));
  ASSERT_TRUE(app.flow().countdown());
  const std::string countdown = app.flow().countdown()->path();
  const std::string digit = app.flow().countdown()->digit_label();
  tk::Interp& tk = app.interp();
  EXPECT_EQ(tk.call(digit, "cget", "-text"), "3");
  EXPECT_EQ(tk.call(digit, "cget", "-width"), "3");
  EXPECT_EQ(tk.call(digit, "cget", "-foreground"), "white");
  EXPECT_EQ(tk.call(digit, "cget", "-font"), "{Segoe UI} 64 bold");
  EXPECT_EQ(tk.call(countdown, "cget", "-background"), "#111311");
  EXPECT_EQ(tk.call("wm", "overrideredirect", countdown), "1");
  ravik_core::Monitor m = ravik_core::monitors().front();
  CountdownPosition at =
      countdown_position(m.x, m.y, m.w, m.h, tk.call_int({"winfo", "reqwidth", countdown}),
                         tk.call_int({"winfo", "reqheight", countdown}));
  EXPECT_TRUE(tk.call("wm", "geometry", countdown).ends_with(position_text(at.x, at.y)));

  // Every further start request is ignored while the countdown runs.
  std::vector<std::string> digits{"3"};
  app.flow().start_recording();
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(pump_until(app, [&] {
    if (tk.window_exists(countdown)) {
      std::string shown = tk.call(digit, "cget", "-text");
      if (shown != digits.back()) digits.push_back(shown);
    }
    return app.flow().rec() != nullptr;
  }));
  EXPECT_EQ(digits, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_FALSE(tk.window_exists(countdown)) << "the countdown is gone before the recorder starts";
  EXPECT_FALSE(app.flow().countdown());
  std::shared_ptr<ravik_core::Recorder> first = app.flow().rec();
  ASSERT_TRUE(recording(app));
  ASSERT_TRUE(app.flow().clicks()) << "click rings are on by default";
  gui_test::pump_for(tk, 1500ms);
  EXPECT_EQ(app.flow().rec(), first) << "one start, one recorder";
  EXPECT_TRUE(withdrawn(app));
  EXPECT_EQ(app.flow().rec()->state(), ravik_core::RecorderState::rec);

  // Stop: the aids close, the window comes back with the disabled button, finishing reports
  // through the queue and ends in the result dialog.
  std::vector<std::string> statuses;
  // Every text the status line is given: a quick finish may replace its progress text within
  // the one round of the event loop that hands the messages on.
  tk::Command note_status(tk, [&](const std::vector<std::string>& args) {
    const std::string line = args.at(0);
    if (tk.call("lindex", line, "1") == "configure" && tk.call("lindex", line, "2") == "-text")
      statuses.push_back(tk.call("lindex", line, "3"));
  });
  tk.call("trace", "add", "execution", app.flow().status().path(), "enter", note_status.name());
  app.flow().stop_recording();
  EXPECT_EQ(app.flow().phase(), Phase::finishing);
  EXPECT_FALSE(app.flow().bar());
  EXPECT_FALSE(app.flow().clicks());
  EXPECT_TRUE(shown(app));
  EXPECT_FALSE(app.flow().start_button().enabled());
  EXPECT_EQ(app.flow().start_button().text(), "  Video hazırlanır…");
  EXPECT_EQ(app.flow().status().text(), STATUS) << "kept until the first progress message";
  ASSERT_TRUE(pump_until(
      app, [&] { return !app.flow().rec(); }, 300s));
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Hazırlanır… (1/1)"), statuses.end());
  EXPECT_TRUE(app.flow().start_button().enabled());
  EXPECT_EQ(app.flow().start_button().text(), START);
  EXPECT_EQ(app.flow().status().text(), STATUS);
  std::vector<ResultDialog*> open = dialogs(app);
  ASSERT_EQ(open.size(), 1u);
  const std::string video = open[0]->video_path();
  EXPECT_TRUE(fs::exists(video));
  EXPECT_EQ(app.stored_settings().recent.at(0), video);
  std::ifstream saved(dir_.path() / "config" / "Tarvelo" / "ravik.json");
  EXPECT_EQ(SettingsJson::parse(saved)["recent"][0], video) << "saved";
}

// Under load a pause can take seconds; presses meanwhile are kept, the last one counting, and
// carried out one after the other: the recorder's operations still never overlap.
TEST_F(RecordingFlow, PressesDuringARunningPauseAreKeptAndTheLastOneCounts) {
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  app.flow().start_recording();
  ASSERT_TRUE(recording(app));
  EXPECT_FALSE(app.flow().clicks());
  gui_test::pump_for(app.interp(), 1000ms);
  std::shared_ptr<ravik_core::Recorder> rec = app.flow().rec();
  app.flow().toggle_pause();
  app.flow().toggle_pause();  // kept: resume once the pause has closed its segment
  EXPECT_EQ(rec->state(), ravik_core::RecorderState::rec) << "the pause still closes its segment";
  ASSERT_TRUE(pump_until(app, [&] {
    return rec->segments().size() == 2 && rec->state() == ravik_core::RecorderState::rec;
  })) << "paused, then resumed";
  EXPECT_FALSE(app.flow().pause_wanted());

  gui_test::pump_for(app.interp(), 1000ms);
  app.flow().toggle_pause();          // pause
  app.flow().toggle_pause();          // resume
  app.queue().put(message::Pause{});  // pause again (the hotkey): the last press
  ASSERT_TRUE(pump_until(app, [&] { return rec->state() == ravik_core::RecorderState::paused; }));
  gui_test::pump_for(app.interp(), 1500ms);
  EXPECT_EQ(rec->state(), ravik_core::RecorderState::paused) << "the last press wins";
  EXPECT_EQ(rec->segments().size(), 2u) << "no resume in between";

  app.queue().put(message::Pause{});  // resume
  ASSERT_TRUE(pump_until(app, [&] { return rec->state() == ravik_core::RecorderState::rec; }));
  gui_test::pump_for(app.interp(), 1000ms);
  app.flow().toggle_pause();  // a pause still running when the stop comes
  app.flow().stop_recording();
  app.flow().toggle_pause();  // ignored while the video is being prepared
  EXPECT_TRUE(finished_with_a_video(app));
  EXPECT_EQ(rec->segments().size(), 3u);
}

// The recorder's start waits for ffmpeg, which an antivirus can make slow: it runs off the
// window thread. Meanwhile the control bar says the recording is starting and the queue is
// read; a pause pressed then is carried out once the recording runs.
TEST_F(RecordingFlow, ASlowStartRunsOffTheWindowThreadAndKeepsAPausePressedMeanwhile) {
  using Run = ravik_test::HeldFfmpeg::Run;
  HeldFfmpegOnPath held(dir_);
  ravik_test::HeldFfmpeg& ffmpeg = held.ffmpeg;
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok", "");
  ffmpeg.hold(Run::capture);
  app.flow().start_recording();
  ASSERT_TRUE(pump_until(app, [&] { return ffmpeg.held(Run::capture); }));
  EXPECT_EQ(app.flow().phase(), Phase::starting);
  EXPECT_TRUE(withdrawn(app));
  ASSERT_TRUE(app.flow().bar()) << "the bar shows from the start on";
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().bar()->time_text() == "…"; }));
  app.queue().put(message::Pause{});
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().pause_wanted(); }));
  EXPECT_EQ(app.flow().phase(), Phase::starting) << "the capture is still held";

  ffmpeg.release(Run::capture);
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().phase() == Phase::paused; }));
  std::shared_ptr<ravik_core::Recorder> rec = app.flow().rec();
  EXPECT_EQ(rec->state(), ravik_core::RecorderState::paused);
  app.flow().toggle_pause();
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().phase() == Phase::recording; }));
  gui_test::pump_for(app.interp(), 1500ms);
  app.flow().stop_recording();
  EXPECT_TRUE(finished_with_a_video(app));
  EXPECT_TRUE(boxes.seen().empty());
}

// A stop while the recorder starts cancels the start: no box, no video, nothing left behind.
TEST_F(RecordingFlow, AStopDuringTheStartCancelsIt) {
  using Run = ravik_test::HeldFfmpeg::Run;
  HeldFfmpegOnPath held(dir_);
  ravik_test::HeldFfmpeg& ffmpeg = held.ffmpeg;
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  ffmpeg.hold(Run::capture);
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(pump_until(app, [&] { return ffmpeg.held(Run::capture); }));
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().phase() == Phase::finishing; }));
  EXPECT_FALSE(app.flow().bar());
  EXPECT_TRUE(shown(app));
  EXPECT_EQ(app.flow().start_button().text(), "  Yazı ləğv edilir…");
  ffmpeg.release(Run::capture);
  ASSERT_TRUE(finished(app));
  EXPECT_EQ(app.flow().start_button().text(), START);
  EXPECT_TRUE(app.flow().start_button().enabled());
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_TRUE(dialogs(app).empty());
  EXPECT_TRUE(fs::is_empty(dir_.path() / "videos")) << "no video, no temporary folder";
}

// ffmpeg killed while recording: the recording stops at once, the status line says so, and
// the video holds what was recorded, with the same words among its warnings.
TEST_F(RecordingFlow, ACaptureThatEndsByItselfStopsTheRecordingAndSaysSo) {
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  app.flow().start_recording();
  ASSERT_TRUE(recording(app));
  gui_test::pump_for(app.interp(), 2500ms);
  std::shared_ptr<ravik_core::Recorder> rec = app.flow().rec();
  kill(static_cast<pid_t>(rec->segments().back()->proc->pid()), SIGKILL);
  std::string status_when_stopped;
  ASSERT_TRUE(pump_until(app, [&] {
    if (app.flow().phase() == Phase::finishing && status_when_stopped.empty())
      status_when_stopped = app.flow().status().text();
    return app.flow().phase() == Phase::finishing;
  }));
  EXPECT_EQ(status_when_stopped, "Yazı gözlənilmədən dayandı.");
  EXPECT_FALSE(app.flow().bar()) << "the control bar closes";
  EXPECT_TRUE(shown(app));
  EXPECT_TRUE(finished_with_a_video(app));
  EXPECT_EQ(rec->errors(), std::vector<std::string>{"Yazı gözlənilmədən dayandı."});
}

TEST_F(RecordingFlow, AFailedResumeShowsTheRecordersTextAndStaysPaused) {
  const std::string title = "Sınaq pəncərəsi " + std::to_string(getpid());
  auto listed = [&] { return window_listed(title); };
  std::unique_ptr<ravik_test::TestProcess> target = open_window(title);
  ASSERT_TRUE(ravik_test::wait_until(listed, 60));
  configure({{"area", "window"}, {"window", title}, {"countdown", false}, {"clicks", false}});
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  app.flow().start_recording();
  ASSERT_TRUE(recording(app));
  gui_test::pump_for(app.interp(), 1500ms);
  std::shared_ptr<ravik_core::Recorder> rec = app.flow().rec();
  app.flow().toggle_pause();
  ASSERT_TRUE(pump_until(app, [&] { return rec->state() == ravik_core::RecorderState::paused; }));
  target.reset();  // the recorded window closes while paused
  ASSERT_TRUE(ravik_test::wait_until([&] { return !listed(); }, 60));

  app.flow().toggle_pause();
  ASSERT_TRUE(pump_until(app, [&] { return !boxes.seen().empty(); }));
  EXPECT_TRUE(boxes.seen()[0].text.starts_with("Yazı başlamadı. Pəncərə tapılmadı — "))
      << boxes.seen()[0].text;
  EXPECT_EQ(boxes.seen()[0].icon, "::tk::icons::error");
  gui_test::pump_for(app.interp(), 500ms);
  EXPECT_EQ(rec->state(), ravik_core::RecorderState::paused);
  EXPECT_TRUE(app.flow().pause_wanted());
  EXPECT_EQ(rec->segments().size(), 1u);
  EXPECT_TRUE(app.flow().bar()) << "the recording goes on, paused";

  app.flow().stop_recording();  // gives the part recorded so far
  EXPECT_TRUE(finished_with_a_video(app));
}

// SIGTERM or Ctrl+C reach the window as an End message: a recording is finished into its video,
// kept in the recent list, and then the program ends; without a recording it ends at once.
TEST_F(RecordingFlow, AnEndRequestFinishesTheRecordingThenEndsTheProgram) {
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  app.flow().start_recording();
  ASSERT_TRUE(recording(app));
  gui_test::pump_for(app.interp(), 1500ms);
  app.queue().put(message::End{});
  ASSERT_TRUE(
      pump_until(app, [&] { return app.flow().phase() == Phase::ending || !app.exists(); }));
  EXPECT_TRUE(app.exists()) << "not before the video is written";
  ASSERT_TRUE(pump_until(
      app, [&] { return !app.exists(); }, 300s));
  std::ifstream saved(dir_.path() / "config" / "Tarvelo" / "ravik.json");
  const SettingsJson stored = SettingsJson::parse(saved);
  ASSERT_EQ(stored["recent"].size(), 1u);
  EXPECT_TRUE(fs::exists(stored["recent"][0].get<std::string>()));
}

TEST_F(RecordingFlow, AnEndRequestWithoutARecordingEndsAtOnce) {
  configure({});
  App app;
  app.queue().put(message::End{});
  ASSERT_TRUE(pump_until(app, [&] { return !app.exists(); }));
}

TEST_F(RecordingFlow, ToggleMessagesStartAndStopAndAreIgnoredWhileFinishing) {
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  app.withdraw();
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(recording(app));
  gui_test::pump_for(app.interp(), 1000ms);
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(pump_until(app, [&] { return app.flow().phase() == Phase::finishing; }));
  EXPECT_TRUE(shown(app));
  app.queue().put(message::Toggle{});  // while the video is being prepared: nothing
  ASSERT_TRUE(finished(app));
  gui_test::pump_for(app.interp(), 500ms);
  EXPECT_FALSE(app.flow().rec());
  EXPECT_EQ(app.flow().phase(), Phase::idle);
  EXPECT_EQ(dialogs(app).size(), 1u);
}

// A folder whose name has letters outside ASCII, listed by that name in the folder dialog (which
// opens at the nearest existing parent of an output folder not made yet) and chosen there, is
// where the next recording goes, whatever the caller's locale.
TEST_F(RecordingFlow, AFolderChosenByItsNameInTheDialogIsRecordedInto) {
  const std::string name = "Başlanğıc qovluq";
  const fs::path chosen = dir_.path() / name;
  fs::create_directories(chosen);
  configure({{"countdown", false},
             {"clicks", false},
             {"out_dir", (dir_.path() / "Tarvelo" / "videolar").string()}});
  App app;
  ASSERT_TRUE(pump_until(app, [&] { return shown(app); }));
  std::string starts_in;
  std::vector<std::string> listed;
  gui_test::DialogAnswerer choose(app.interp(), gui_test::FOLDER_DIALOG, ".contents.f2.ok",
                                  [&](const std::string& dialog) {
                                    starts_in = gui_test::folder_dialog_at(app.interp(), dialog);
                                    listed = gui_test::folder_dialog_names(app.interp(), dialog);
                                    gui_test::select_in_folder_dialog(app.interp(), dialog, name);
                                  });
  main_window_test::button_with_text(app, "Qovluq")->invoke();
  EXPECT_EQ(starts_in, dir_.path().string());
  EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
      << ::testing::PrintToString(listed);
  ASSERT_EQ(app.stored_settings().out_dir, chosen.string());

  app.queue().put(message::Toggle{});
  ASSERT_TRUE(recording(app));
  ASSERT_TRUE(
      pump_until(app, [&] { return app.flow().rec() && app.flow().rec()->elapsed() >= 1.0; }));
  app.queue().put(message::Toggle{});
  ASSERT_TRUE(finished_with_a_video(app));
  EXPECT_EQ(fs::path(dialogs(app)[0]->video_path()).parent_path(), chosen);
}

TEST_F(RecordingFlow, AFinishErrorRestoresTheButtonBeforeItsBoxAndChangesNothingElse) {
  configure({{"recent", {"old.mp4"}}});
  App app;
  std::string go_text;  // the start button while the box is open
  bool go_enabled = false;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok", ".", [&](const std::string&) {
    go_text = app.flow().start_button().text();
    go_enabled = app.flow().start_button().enabled();
  });
  app.queue().put(message::Done{{"", "Video yaranmadı. səbəb"}});
  ASSERT_TRUE(pump_until(app, [&] { return !boxes.seen().empty(); }));
  EXPECT_EQ(boxes.seen()[0].text, "Video yaranmadı. səbəb");
  EXPECT_EQ(boxes.seen()[0].title, "Tarvelo Ravik yazısı");
  EXPECT_EQ(go_text, START);
  EXPECT_TRUE(go_enabled);
  EXPECT_EQ(app.flow().status().text(), STATUS);
  EXPECT_EQ(app.stored_settings().recent, std::vector<std::string>{"old.mp4"});
  EXPECT_TRUE(dialogs(app).empty());
}

TEST_F(RecordingFlow, ClosingAsksWhileRecordingAndKeepsTheWindowWhileFinishing) {
  configure({{"countdown", false}, {"clicks", false}});
  App app;
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".no");
  app.flow().start_recording();
  ASSERT_TRUE(recording(app));
  app.on_close();
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, "Yazı davam edir. Dayandırıb video hazırlansın?");
  EXPECT_EQ(boxes.seen()[0].icon, "::tk::icons::question");
  EXPECT_TRUE(app.exists());
  EXPECT_EQ(app.flow().rec()->state(), ravik_core::RecorderState::rec) << "no: recording goes on";
  EXPECT_EQ(app.flow().phase(), Phase::recording);

  gui_test::pump_for(app.interp(), 1000ms);  // something to make a video of
  boxes.answer_with(".yes");
  app.on_close();
  EXPECT_EQ(app.flow().phase(), Phase::finishing) << "yes: stopped, the video is being prepared";
  EXPECT_TRUE(app.exists());
  app.on_close();  // while the video is being prepared: the window stays, no question
  EXPECT_EQ(boxes.seen().size(), 2u);
  EXPECT_TRUE(app.exists());
  ASSERT_TRUE(finished(app));
  EXPECT_EQ(dialogs(app).size(), 1u);
}

// The chosen window is closed between the program's start and the recording's start.
TEST_F(RecordingFlow, AFailedStartBringsTheWindowBackWithTheRecordersTextAndANewStartIsTaken) {
  const std::string title = "Sınaq pəncərəsi " + std::to_string(getpid());
  auto listed = [&] { return window_listed(title); };
  std::unique_ptr<ravik_test::TestProcess> target = open_window(title);
  ASSERT_TRUE(ravik_test::wait_until(listed, 60));
  configure({{"area", "window"}, {"window", title}, {"countdown", false}});
  App app;
  target.reset();
  ASSERT_TRUE(ravik_test::wait_until([&] { return !listed(); }, 60));
  gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
  app.flow().start_recording();
  EXPECT_EQ(app.stored_settings().window, title) << "the menu still offers the closed window";
  ASSERT_TRUE(pump_until(app, [&] { return !boxes.seen().empty(); }));
  EXPECT_TRUE(boxes.seen()[0].text.starts_with("Yazı başlamadı. Pəncərə tapılmadı — "))
      << boxes.seen()[0].text;
  EXPECT_EQ(boxes.seen()[0].icon, "::tk::icons::error");
  EXPECT_FALSE(app.flow().rec());
  EXPECT_EQ(app.flow().phase(), Phase::idle);
  EXPECT_TRUE(shown(app));
  app.flow().start_recording();
  EXPECT_EQ(app.flow().phase(), Phase::preparing) << "accepted at once";
  ASSERT_TRUE(pump_until(app, [&] { return boxes.seen().size() == 2; }));
}

// The window menu's placeholder stands for no window and is never stored; a real window whose
// title begins with the same words is recorded like any other.
TEST_F(RecordingFlow, OnlyAnEmptyWindowChoiceIsRefused) {
  struct Case {
    std::string name;
    std::string window;  // another program's window to choose, none when empty
  };
  const std::vector<Case> cases = {
      {"placeholder", ""},
      {"window titled like it", "(pəncərə) test " + std::to_string(getpid())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ravik_test::TestProcess> target;
    if (!c.window.empty()) {
      target = open_window(c.window);
      ASSERT_TRUE(ravik_test::wait_until([&] { return window_listed(c.window); }, 60));
    }
    configure({{"area", "window"}, {"countdown", false}, {"clicks", false}});
    App app;
    gui_test::MessageBoxAnswerer boxes(app.interp(), ".ok");
    // What the window menu holds when it has nothing to offer, or the chosen window.
    app.settings().win_var()->set(c.window.empty() ? "(pəncərə tapılmadı)" : c.window);
    app.flow().start_recording();
    EXPECT_EQ(app.stored_settings().window, c.window);
    if (c.window.empty()) {
      ASSERT_EQ(boxes.seen().size(), 1u);
      EXPECT_EQ(boxes.seen()[0].text, "Pəncərə seçilməyib.");
      EXPECT_EQ(boxes.seen()[0].icon, "::tk::icons::warning");
      EXPECT_EQ(app.flow().phase(), Phase::idle);
      EXPECT_FALSE(app.flow().rec());
      EXPECT_TRUE(shown(app));
      continue;
    }
    ASSERT_TRUE(recording(app));
    EXPECT_TRUE(boxes.seen().empty());
    gui_test::pump_for(app.interp(), 1500ms);
    app.flow().stop_recording();
    EXPECT_TRUE(finished_with_a_video(app));
  }
}

}  // namespace
