// The segment recorder and finishing with the real ffmpeg: lavfi's test pattern stands in for
// the screen (paced to real time with -re) and clock-paced sine devices for the sound sources.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/recording_folder.h"
#include "core/runner.h"
#include "core/text.h"
#include "platform/folder_lock.h"
#include "platform/local_time.h"
#include "tests/support/desktop_driver.h"
#include "tests/support/media.h"
#include "tests/support/paced_tone.h"
#include "tests/support/recording.h"
#include "tests/support/scripted_audio.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x11/folder_events.h"
#include "tests/support/x11/small_disk.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::Area;
using ravik_core::Recorder;
using ravik_core::RecorderOptions;
using ravik_core::UserError;
using ravik_test::record_until;
using ravik_test::wait_until;

const std::string NO_SOUND = "Səs birləşdirilmədi: ";
const std::string NO_VIDEO = "Video yaranmadı. ";
const std::string NOT_JOINED = "Hissələr birləşdirilmədi: ";
const std::string KEPT = "Yazılan hissələr bu qovluqda saxlanılıb: ";
const std::string NOT_STARTED = "Yazı başlamadı. ";
const std::string CAPTURE_LOST = "Yazı gözlənilmədən dayandı";
constexpr double FRAME_S = 1.0 / 30;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.insert(entry.path().filename().string());
  return names;
}

// "2025-03-07_14-05-09" for a local time, as video names carry it.
std::string stamp(const platform::LocalTime& t) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

// The same for the wall clock `seconds` from now.
std::string stamp_in(int seconds) {
  time_t when = time(nullptr) + seconds;
  tm local{};
  localtime_r(&when, &local);
  return stamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, 0});
}

// Runs `action` and gives the UserError's text it throws; fails the test when it throws none.
std::string user_error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const UserError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no UserError";
  return "";
}

// A stand-in for ffmpeg at `path`: a command holding `pattern` fails with `message` (and
// leaves `marker`, when given) while the file `flag` exists; everything else runs the real one.
void write_failing_ffmpeg(const std::string& path, const std::string& pattern,
                          const std::string& flag, const std::string& message,
                          const std::string& marker = "") {
  const std::string mark = marker.empty() ? "" : ": > '" + marker + "'; ";
  ravik_test::write_file(path, "#!/bin/sh\ncase \"$*\" in *" + pattern + "*) if [ -e '" + flag +
                                   "' ]; then " + mark + "echo \"" + message +
                                   "\" >&2; exit 1; fi;; esac\nexec '" + ravik_core::ffmpeg_path() +
                                   "' \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all);
}

// A stand-in for ffmpeg at `path` that notes each command line in `log`, one a line, and runs
// the real one.
void write_logging_ffmpeg(const std::string& path, const std::string& log) {
  ravik_test::write_file(path, "#!/bin/sh\necho \"$*\" >> '" + log + "'\nexec '" +
                                   ravik_core::ffmpeg_path() + "' \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream text(ravik_test::read_file(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

class RecorderTest : public ::testing::Test {
 protected:
  // An output folder whose name has a blank and Azerbaijani letters, as users' folders do.
  std::string out_dir() const { return temp_.file("Tarvelo videolar ş"); }

  // The test pattern at 30 frames per second; the computer's sound a 440 Hz sine, the
  // microphone a 1000 Hz one.
  RecorderOptions options(bool sys_audio = true, bool mic = true) const {
    RecorderOptions o;
    o.out_dir = out_dir();
    // The realtime filter paces the pattern to the clock, and frames stamped with the wall
    // clock as they are read give the video's true start, as a screen grabber's do.
    o.test_source = {"-use_wallclock_as_timestamps",         "1", "-f", "lavfi", "-i",
                     "testsrc=size=320x240:rate=30,realtime"};
    o.sys_audio = sys_audio;
    o.mic = mic;
    o.find_sound_source = [](const std::string& kind, const std::string& name) {
      return ravik_test::paced_tone_finder(kind == "system" ? 440 : 1000)(kind, name);
    };
    o.sound_available = [] { return true; };
    return o;
  }

  static Area area() { return Area::rect(0, 0, 320, 240); }

  // Waits until the recorder has `seconds` of video.

  // A progress callback that keeps the texts and runs `at(i)` for the text of segment i.
  std::function<void(const std::string&)> progress(std::function<void(int)> at = [](int) {}) {
    return [this, at](const std::string& text) {
      texts_.push_back(text);
      at(static_cast<int>(texts_.size()));
    };
  }

  std::string file_in(const Recorder& recorder, const std::string& name) const {
    return (fs::path(recorder.tmp()) / name).string();
  }

  ravik_test::TempFolder temp_;
  std::vector<std::string> texts_;
};

TEST_F(RecorderTest, TwoPausesGiveThreeSegmentsJoinedIntoOneVideoWithBothSounds) {
  Recorder recorder(area(), options());
  recorder.start();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::rec);
  record_until(recorder, 1.0);
  recorder.pause();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::paused);
  double paused_at = recorder.elapsed();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.elapsed(), paused_at) << "paused time must not count";
  recorder.resume();
  record_until(recorder, 2.0);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 3.0);

  std::set<std::string> files = names_in(recorder.tmp());
  for (std::string i : {"1", "2", "3"}) {
    for (std::string name : {"v" + i + ".mkv", "s" + i + ".wav", "m" + i + ".wav"})
      EXPECT_TRUE(files.count(name)) << name << " missing while recording";
  }
  ASSERT_EQ(recorder.segments().size(), 3u);
  for (const auto& segment : recorder.segments()) {
    ASSERT_TRUE(segment->v0_real()) << "the watcher saw no marker";
    EXPECT_GT(*segment->v0_real(), segment->v0 - 0.25);
    ASSERT_EQ(segment->audios.size(), 2u);
    EXPECT_EQ(segment->audios[0]->kind(), "system");
    EXPECT_EQ(segment->audios[1]->kind(), "mic");
  }

  recorder.stop();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  const double recorded = recorder.elapsed();
  const std::string before = stamp(platform::local_now());
  std::string first_progress;
  std::string video = recorder.finish(progress([&](int i) {
    if (i == 1) first_progress = stamp(platform::local_now());
  }));

  EXPECT_EQ(texts_, (std::vector<std::string>{"Hazırlanır… (1/3)", "Hazırlanır… (2/3)",
                                              "Hazırlanır… (3/3)"}));
  EXPECT_EQ(fs::path(video).parent_path(), fs::path(out_dir()));
  std::string name = fs::path(video).filename().string();
  ASSERT_TRUE(name.starts_with("Ekran_") && name.ends_with(".mp4")) << name;
  std::string taken = name.substr(6, name.size() - 10);
  EXPECT_GE(taken, before) << "named from the time finishing began";
  EXPECT_LE(taken, first_progress) << "named before the segments were muxed";

  EXPECT_FALSE(fs::exists(recorder.tmp()));
  EXPECT_EQ(names_in(out_dir()), std::set<std::string>{name});
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);

  std::string banner = ravik_test::ffmpeg_banner(video);
  EXPECT_NE(banner.find("Video: h264"), std::string::npos) << banner;
  EXPECT_NE(banner.find("Audio: aac"), std::string::npos) << banner;
  EXPECT_EQ(ravik_test::video_size(video), std::make_pair(320, 240));
  // The container shows each segment's last frame for one frame period more than the clock
  // counted between the first frame and the "q".
  EXPECT_NEAR(ravik_core::probe_duration(recorder.ff(), video), recorded + 3 * FRAME_S, 0.3);

  // Both sources are mixed in throughout, each about half of the sound. A window that holds
  // a joint between parts, where the sines jump in phase, may show less.
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  ASSERT_GT(sound.size(), 48000u * 2);
  int windows = 0, both = 0;
  for (std::size_t from = 0; from + 4800 <= sound.size(); from += 4800, ++windows) {
    if (ravik_test::tone_share(sound, from, from + 4800, 440) > 0.3 &&
        ravik_test::tone_share(sound, from, from + 4800, 1000) > 0.3)
      ++both;
  }
  EXPECT_GE(both, windows - 4) << both << " of " << windows << " tenths of a second hold both";
}

TEST_F(RecorderTest, SinglePartIsMovedAndATakenNameGetsTwo) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  record_until(recorder, 0.5);
  // Every name the next 60 seconds could give is taken already.
  fs::create_directories(out_dir());
  for (int s = 0; s <= 60; ++s)
    ravik_test::write_file(out_dir() + "/Ekran_" + stamp_in(s) + ".mp4", "x");
  std::string video = recorder.finish(progress());

  EXPECT_TRUE(video.ends_with("_2.mp4")) << video;
  EXPECT_EQ(texts_, std::vector<std::string>{"Hazırlanır… (1/1)"});
  EXPECT_FALSE(fs::exists(recorder.tmp()));
  std::string banner = ravik_test::ffmpeg_banner(video);
  EXPECT_NE(banner.find("Video: h264"), std::string::npos) << banner;
  EXPECT_EQ(banner.find("Audio:"), std::string::npos) << banner;
  EXPECT_NEAR(ravik_core::probe_duration(recorder.ff(), video), recorder.elapsed() + FRAME_S, 0.3);
}

// The state table, case by case: the state reached first, the operation, and what follows.
using State = ravik_core::RecorderState;

const char* state_name(State state) {
  switch (state) {
    case State::idle:
      return "idle";
    case State::rec:
      return "rec";
    case State::paused:
      return "paused";
    case State::stopped:
      return "stopped";
  }
  return "?";
}

struct StateCase {
  State from;
  std::string operation;
  State to;
  std::size_t segments;
  bool capture_running;
};

class RecorderStates : public RecorderTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(RecorderStates, FollowTheTable) {
  const StateCase& c = GetParam();
  Recorder recorder(area(), options(false, false));
  if (c.from != State::idle) recorder.start();
  if (c.from == State::paused) recorder.pause();
  if (c.from == State::stopped) recorder.stop();
  ASSERT_EQ(recorder.state(), c.from);
  double elapsed_before = recorder.state() == State::rec ? -1 : recorder.elapsed();

  if (c.operation == "pause") recorder.pause();
  if (c.operation == "resume") recorder.resume();
  if (c.operation == "stop") recorder.stop();

  EXPECT_EQ(recorder.state(), c.to);
  ASSERT_EQ(recorder.segments().size(), c.segments);
  if (c.segments > 0) {
    EXPECT_EQ(recorder.segments().back()->proc->running(), c.capture_running);
  }
  if (c.to == c.from && elapsed_before >= 0) {
    EXPECT_EQ(recorder.elapsed(), elapsed_before);
  }
  EXPECT_TRUE(recorder.errors().empty());
  recorder.abort();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecorderStates,
    ::testing::Values(StateCase{State::idle, "pause", State::idle, 0, false},
                      StateCase{State::idle, "resume", State::idle, 0, false},
                      StateCase{State::idle, "stop", State::stopped, 0, false},
                      StateCase{State::rec, "pause", State::paused, 1, false},
                      StateCase{State::rec, "resume", State::rec, 1, true},
                      StateCase{State::rec, "stop", State::stopped, 1, false},
                      StateCase{State::paused, "pause", State::paused, 1, false},
                      StateCase{State::paused, "resume", State::rec, 2, true},
                      StateCase{State::paused, "stop", State::stopped, 1, false},
                      StateCase{State::stopped, "pause", State::stopped, 1, false},
                      StateCase{State::stopped, "resume", State::stopped, 1, false},
                      StateCase{State::stopped, "stop", State::stopped, 1, false}),
    [](const auto& info) {
      return std::string(state_name(info.param.from)) + "_" + info.param.operation;
    });

TEST_F(RecorderTest, WithoutFfmpegStartCreatesNothingAndStaysIdle) {
  fs::create_directories(temp_.file("empty"));
  ravik_test::ScopedEnv path("PATH", temp_.file("empty"));
  RecorderOptions o = options();
  o.ff = "";
  Recorder recorder(area(), o);
  ASSERT_EQ(recorder.ff(), "");
  EXPECT_EQ(user_error_of([&] { recorder.start(); }),
            "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: Errno 2)");
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::idle);
  EXPECT_FALSE(fs::exists(out_dir()));
}

struct LaunchCase {
  std::string name;
  bool exists;      // a file that is there but is no program it may run, or no file at all
  bool executable;  // marked as a program
  std::string text;
};

class LaunchFailure : public RecorderTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchFailure, AbortsWithWhatToDoAndTheSystemsCodeAndRemovesTheFolder) {
  fs::create_directories(temp_.file(GetParam().name));
  std::string ff = temp_.file(GetParam().name + "/ffmpeg");
  if (GetParam().exists) ravik_test::write_file(ff, "not a program");
  if (GetParam().executable) fs::permissions(ff, fs::perms::owner_all);
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);
  EXPECT_EQ(user_error_of([&] { recorder.start(); }), GetParam().text);
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_TRUE(recorder.segments().empty());
  EXPECT_FALSE(fs::exists(recorder.tmp()));
  EXPECT_TRUE(fs::exists(out_dir()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LaunchFailure,
    ::testing::Values(
        LaunchCase{"missing", false, false,
                   "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: Errno 2)"},
        LaunchCase{"not_executable", true, false,
                   "ffmpeg işə düşmədi — proqramı yenidən quraşdırın. (kod: Errno 13)"},
        LaunchCase{"no_program_inside", true, true,
                   "ffmpeg işə düşmədi — proqramı yenidən quraşdırın. (kod: Errno 8)"}),
    [](const auto& info) { return info.param.name; });

// ffmpeg itself needs about 0.3 s on this kind of machine just to load, so a real one cannot be
// relied on to fail within the start check; a shell script standing in for it writes the
// error output and ends at once.
struct StartCheckCase {
  std::string name;
  std::string output;
  std::string expected;
};

class StartCheck : public RecorderTest, public ::testing::WithParamInterface<StartCheckCase> {};

TEST_P(StartCheck, FailsWithTheReasonAbortsAndRemovesTheFolder) {
  std::string message = temp_.file("message.txt");
  ravik_test::write_file(message, GetParam().output);
  std::string ff = temp_.file("ffmpeg");
  ravik_test::write_file(ff, "#!/bin/sh\ncat '" + message + "' >&2\nexit 1\n");
  fs::permissions(ff, fs::perms::owner_all);
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);

  EXPECT_EQ(user_error_of([&] { recorder.start(); }), GetParam().expected);
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_FALSE(fs::exists(recorder.tmp()));
}

const std::string LONG_OUTPUT = std::string(100, 'a') + std::string(300, 'b');

INSTANTIATE_TEST_SUITE_P(
    Table, StartCheck,
    ::testing::Values(
        StartCheckCase{
            "window", "[gdigrab @ 0x5] Can't find window 'Qeyd', aborting.\n",
            NOT_STARTED + "Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin."},
        StartCheckCase{"area", "Invalid argument\nvideo size 0x0\n",
                       NOT_STARTED + "Seçilən sahə səhvdir — yenidən seçin."},
        StartCheckCase{"folder", "v1.mkv: Permission denied\n",
                       NOT_STARTED + "Qovluğa yazmaq olmur — başqa qovluq seçin."},
        StartCheckCase{"unknown", LONG_OUTPUT, NOT_STARTED + std::string(300, 'b')},
        StartCheckCase{"silent", "", NOT_STARTED}),
    [](const auto& info) { return info.param.name; });

TEST_F(RecorderTest, ResumeWhoseLaunchFailsStaysPausedWithItsSegments) {
  std::string ff = temp_.file("ffmpeg-link");
  fs::create_symlink(ravik_core::ffmpeg_path(), ff);
  RecorderOptions o = options(false, false);
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  recorder.pause();
  fs::remove(ff);

  std::string text = user_error_of([&] { recorder.resume(); });
  EXPECT_EQ(text, "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: Errno 2)");
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::paused);
  EXPECT_EQ(recorder.segments().size(), 1u);
  EXPECT_TRUE(fs::exists(file_in(recorder, "v1.mkv")));
  EXPECT_FALSE(fs::exists(file_in(recorder, "v2.mkv")));
}

TEST_F(RecorderTest, AbortKillsTheCaptureAndRemovesTheFolder) {
  Recorder recorder(area(), options());
  recorder.start();
  auto segment = recorder.segments().front();
  recorder.abort();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_FALSE(fs::exists(recorder.tmp()));
  EXPECT_TRUE(wait_until([&] { return !segment->proc->running(); }));
}

// An ffmpeg that is slow to start and runs the real capture as a child of its own (a wrapper,
// a virus scanner's shim) once went on recording after a cancelled start: only the launched
// process was killed, and the capture wrote on into the temporary folder, which the next start
// made a video of. A cancel ends whatever the start launched, and leaves no folder.
TEST_F(RecorderTest, ACancelledStartEndsWhatItsFfmpegStartedAndLeavesNoFolder) {
  const std::string ff = temp_.file("ffmpeg");
  // Not exec'd: the real ffmpeg is the stand-in's child.
  ravik_test::write_file(ff, "#!/bin/sh\nsleep 1\n'" + ravik_core::ffmpeg_path() + "' \"$@\"\n");
  fs::permissions(ff, fs::perms::owner_all);
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  const std::string video = file_in(recorder, "v1.mkv");
  ASSERT_TRUE(ravik_test::process_with_marker_exists(video));

  recorder.abort();
  EXPECT_FALSE(ravik_test::process_with_marker_exists(video)) << "the capture runs on";
  EXPECT_FALSE(fs::exists(recorder.tmp()));
}

TEST_F(RecorderTest, FinishWithoutSegmentsFailsWithNothingAfterTheBlank) {
  Recorder recorder(area(), options());
  EXPECT_EQ(user_error_of([&] { recorder.finish(progress()); }), NO_VIDEO);
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::stopped);
  EXPECT_TRUE(fs::is_directory(out_dir()));
  EXPECT_TRUE(names_in(out_dir()).empty());
  EXPECT_TRUE(texts_.empty());
}

TEST_F(RecorderTest, VideoUnder1000BytesIsSkippedSilentlyAnd1000BytesIsMuxed) {
  Recorder recorder(area(), options(true, false));
  recorder.start();
  record_until(recorder, 0.5);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 1.0);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 1.5);

  std::set<std::string> at_two, at_three;
  std::string video = recorder.finish(progress([&](int i) {
    if (i == 1) {
      ravik_test::make_video_of_size(file_in(recorder, "v1.mkv"), 1000);
      ravik_test::make_video_of_size(file_in(recorder, "v2.mkv"), 999);
    }
    if (i == 2) at_two = names_in(recorder.tmp());
    if (i == 3) at_three = names_in(recorder.tmp());
  }));

  EXPECT_TRUE(at_two.count("p1.mp4")) << "the 1000-byte video was not muxed";
  EXPECT_FALSE(at_three.count("p2.mp4")) << "the 999-byte video was muxed";
  EXPECT_EQ(texts_.size(), 3u);
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_TRUE(fs::exists(video));
}

// The sound files are what a part's sound is made from whenever the encoder that runs while
// recording cannot give it: here it fails, and the file is spoilt before finishing reads it.
TEST_F(RecorderTest, BrokenSoundFileCostsTheSegmentItsSoundWithOneWarning) {
  const std::string flag = temp_.file("no-encoder");
  const std::string ff = temp_.file("ffmpeg");
  write_failing_ffmpeg(ff, "pipe:0", flag, "Conversion failed!");
  ravik_test::write_file(flag, "");
  RecorderOptions o = options(true, false);
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.0);
  std::string video = recorder.finish(progress([&](int) {
    ravik_test::write_file(file_in(recorder, "s1.wav"), "RIFF" + std::string(96, '\x7f'));
  }));

  ASSERT_EQ(recorder.errors().size(), 1u);
  const std::string warning = recorder.errors().front();
  EXPECT_TRUE(warning.starts_with(NO_SOUND)) << warning;
  EXPECT_LE(ravik_core::char_count(warning), ravik_core::char_count(NO_SOUND) + 200);
  std::string banner = ravik_test::ffmpeg_banner(video);
  EXPECT_NE(banner.find("Video: h264"), std::string::npos) << banner;
  EXPECT_EQ(banner.find("Audio:"), std::string::npos) << "the part has no sound";
}

// A picture ffmpeg cannot read costs its segment, with ffmpeg's reason; what was recorded stays
// on disk and the text says where.
TEST_F(RecorderTest, SegmentWhosePictureCannotBeReadIsDroppedAndItsFilesKept) {
  Recorder recorder(area(), options(true, false));
  recorder.start();
  record_until(recorder, 1.0);
  std::string text = user_error_of([&] {
    recorder.finish(progress(
        [&](int) { ravik_test::write_file(file_in(recorder, "v1.mkv"), std::string(2000, 'z')); }));
  });

  std::vector<std::string> errors = recorder.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].starts_with(NO_SOUND)) << errors[0];
  EXPECT_FALSE(errors[0].empty());
  EXPECT_LE(ravik_core::char_count(errors[0]), 300u);
  EXPECT_EQ(text, NO_VIDEO + errors[0] + "\n" + KEPT + recorder.tmp());
  EXPECT_TRUE(fs::exists(file_in(recorder, "v1.mkv")));
  EXPECT_GT(fs::file_size(file_in(recorder, "s1.wav")), 44u);
  EXPECT_EQ(names_in(out_dir()),
            std::set<std::string>{fs::path(recorder.tmp()).filename().string()})
      << "nothing is written under the final name";
}

// A join that fails keeps every part and names the folder; a later recording in the same
// output folder leaves that folder alone.
TEST_F(RecorderTest, JoinFailureKeepsTheFolderAndSaysWhereItIs) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  record_until(recorder, 0.5);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 1.0);
  std::string text = user_error_of([&] {
    recorder.finish(progress([&](int i) {
      // The part, its segment and the video written while recording: the join in this
      // process reads the segment, ffmpeg's the part.
      if (i != 2) return;
      ravik_test::write_file(file_in(recorder, "p1.mp4"), std::string(5000, 'z'));
      ravik_test::write_file(file_in(recorder, "v1.mkv"), std::string(5000, 'z'));
      fs::remove(file_in(recorder, "f1.mp4"));
    }));
  });

  const std::string kept = "\n" + KEPT + recorder.tmp();
  ASSERT_TRUE(text.starts_with(NOT_JOINED) && text.ends_with(kept)) << text;
  const std::string reason =
      text.substr(NOT_JOINED.size(), text.size() - NOT_JOINED.size() - kept.size());
  EXPECT_FALSE(reason.empty()) << "ffmpeg's reason follows";
  EXPECT_LE(ravik_core::char_count(reason), 300u);
  EXPECT_TRUE(recorder.errors().empty());
  const std::set<std::string> left = names_in(recorder.tmp());
  EXPECT_TRUE(left.count("v1.mkv") && left.count("v2.mkv") && left.count("p2.mp4"));

  Recorder later(area(), options(false, false));
  later.start();
  record_until(later, 0.5);
  later.pause();
  later.resume();
  record_until(later, 1.0);
  EXPECT_TRUE(fs::exists(later.finish()));
  EXPECT_EQ(names_in(recorder.tmp()), left) << "the kept folder was touched";
}

// The current limit of the file size for this process and the children it starts, put back
// when it goes. A write past it fails as on a full disk: the signal the system would send
// instead (which ends the process) is ignored meanwhile, since finishing writes the video in
// this process too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

// A disk that fills while finishing (each ffmpeg run may write less than the whole video):
// the recorded segments stay.
TEST_F(RecorderTest, FullDiskWhileFinishingKeepsTheRecordedSegments) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  record_until(recorder, 1.0);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 2.0);
  recorder.stop();
  const auto v1 = fs::file_size(file_in(recorder, "v1.mkv"));
  const auto v2 = fs::file_size(file_in(recorder, "v2.mkv"));
  std::string text;
  {
    FileSizeLimit limit((v1 + v2) * 3 / 4);
    text = user_error_of([&] { recorder.finish(); });
  }
  // ffmpeg killed by the file size limit says nothing: the text ends its line without a blank.
  EXPECT_TRUE(text.starts_with("Hissələr birləşdirilmədi:") || text.starts_with(NO_VIDEO)) << text;
  EXPECT_TRUE(text.ends_with("\n" + KEPT + recorder.tmp())) << text;
  EXPECT_EQ(fs::file_size(file_in(recorder, "v1.mkv")), v1);
  EXPECT_EQ(fs::file_size(file_in(recorder, "v2.mkv")), v2);
}

const std::string DISK_FULL = "Diskdə yer qalmayıb — yer boşaldın və ya başqa qovluq seçin.";

using ravik_test::SmallDisk;

// What ffmpeg says after the cause of a failure, which the user must never be shown instead.
void expect_no_aftermath(const std::string& text) {
  EXPECT_EQ(text.find("libx264"), std::string::npos) << text;
  EXPECT_EQ(text.find("Conversion failed"), std::string::npos) << text;
  EXPECT_EQ(text.find("-- "), std::string::npos) << text;
  EXPECT_EQ(text.find(" \n"), std::string::npos) << text;
}

// A disk that is full when the recording starts. ffmpeg may end before the start check sees
// it capture (the start fails) or just after (the capture is lost at once); either way the
// user is told that the disk is full.
TEST_F(RecorderTest, FullDiskAtTheStartIsSaidInAzerbaijani) {
  SmallDisk disk(out_dir(), 64);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  disk.fill();
  Recorder recorder(area(), options(false, false));
  std::string text;
  try {
    recorder.start();
    ASSERT_TRUE(wait_until([&] { return recorder.capture_lost().has_value(); }, 30));
    text = *recorder.capture_lost();
    EXPECT_EQ(text, CAPTURE_LOST + ": " + DISK_FULL);
  } catch (const UserError& e) {
    text = e.what();
    EXPECT_EQ(text, NOT_STARTED + DISK_FULL);
  }
  expect_no_aftermath(text);
}

// A disk that fills while recording: the capture ends, and the warnings and the finish's box
// say why in the user's language, each source of the trouble once.
TEST_F(RecorderTest, DiskFillingWhileRecordingIsSaidInAzerbaijani) {
  SmallDisk disk(out_dir(), 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  // The computer's sound fills it at 192 kB/s.
  Recorder recorder(area(), options(true, false));
  recorder.start();
  ASSERT_TRUE(wait_until([&] { return recorder.capture_lost().has_value(); }, 60));
  EXPECT_EQ(*recorder.capture_lost(), CAPTURE_LOST + ": " + DISK_FULL);

  const std::string text = user_error_of([&] { recorder.finish(progress()); });
  const std::vector<std::string> warnings = recorder.errors();
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), CAPTURE_LOST + ": " + DISK_FULL);
  EXPECT_NE(
      std::find(warnings.begin(), warnings.end(), "Səs yazılmadı (Kompüterin səsi): " + DISK_FULL),
      warnings.end());
  for (const std::string& warning : warnings) {
    EXPECT_NE(warning.find(DISK_FULL), std::string::npos) << warning;
    expect_no_aftermath(warning);
  }
  EXPECT_EQ(text, NO_VIDEO + warnings.back() + "\n" + KEPT + recorder.tmp());
  expect_no_aftermath(text);
}

// "Video yaranmadı. " with no warning to follow ends its line without a blank.
TEST_F(RecorderTest, NoVideoWithoutAReasonEndsItsLineWithoutABlank) {
  Recorder recorder(area(), options(true, false));
  recorder.start();
  record_until(recorder, 0.5);
  const std::string text = user_error_of(
      [&] { recorder.finish(progress([&](int) { fs::remove(file_in(recorder, "v1.mkv")); })); });
  EXPECT_EQ(text, "Video yaranmadı.\n" + KEPT + recorder.tmp());
}

// Parts of segments closed by a pause are made while the next segment records, and finishing
// takes them as they are.
TEST_F(RecorderTest, PartsAreMadeWhileRecordingAndFinishingUsesThem) {
  Recorder recorder(area(), options(true, false));
  recorder.start();
  record_until(recorder, 1.0);
  recorder.pause();
  recorder.resume();
  ASSERT_TRUE(wait_until([&] { return fs::exists(file_in(recorder, "p1.mp4")); }, 30))
      << "the first part was not made while recording";
  record_until(recorder, 2.0);
  std::optional<ravik_core::FileStamp> made, used;
  std::string video = recorder.finish(progress([&](int i) {
    if (i == 1) made = ravik_core::stamp_of(file_in(recorder, "p1.mp4"));
    if (i == 2) used = ravik_core::stamp_of(file_in(recorder, "p1.mp4"));
  }));
  ASSERT_TRUE(made && used);
  EXPECT_TRUE(*made == *used) << "the part was made again";
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_EQ(recorder.live_join_refusal(), std::nullopt) << *recorder.live_join_refusal();
  EXPECT_NEAR(recorder.video_duration(), ravik_core::probe_duration(recorder.ff(), video), 0.02);
  EXPECT_NEAR(ravik_test::decode_mono_audio(video).size() / 48000.0, recorder.video_duration(),
              0.012);
}

// Folder names Linux allows reach every ffmpeg run of a recording with a pause.
TEST_F(RecorderTest, OutputFolderWithBackslashLineBreakQuoteAndLettersRecordsWithAPause) {
  RecorderOptions o = options(true, false);
  o.out_dir = temp_.file("a\\b\nc'ş \"ə\" ?#%41");
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 0.5);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 1.0);
  std::string video = recorder.finish();
  EXPECT_EQ(fs::path(video).parent_path(), fs::path(o.out_dir));
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  // Both parts are in it.
  EXPECT_NEAR(ravik_core::probe_duration(recorder.ff(), video), recorder.video_duration(), 0.02);
  EXPECT_GT(recorder.video_duration(), 0.5);
  EXPECT_FALSE(fs::exists(recorder.tmp()));
}

// Both sources failing the same way are one warning that names them, once per segment close.
TEST_F(RecorderTest, SoundSourceErrorsBecomeOneWarningPerSegmentCloseNamingTheSources) {
  RecorderOptions o = options();
  o.find_sound_source = ravik_test::failing_finder("cihaz yoxdur");
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 0.3);
  recorder.pause();
  const std::string warning =
      "Səs mənbəyi tapılmadı (Kompüterin səsi, Mikrofon): səs sistemi xəta verdi. (kod: cihaz "
      "yoxdur)";
  EXPECT_EQ(recorder.errors(), (std::vector<std::string>{warning}));
  recorder.pause();
  EXPECT_EQ(recorder.errors().size(), 1u);
  recorder.resume();
  record_until(recorder, 0.6);
  std::string video = recorder.finish();
  EXPECT_EQ(recorder.errors(), (std::vector<std::string>(2, warning)));
  EXPECT_EQ(ravik_test::ffmpeg_banner(video).find("Audio:"), std::string::npos);
}

TEST_F(RecorderTest, WithoutSoundCaptureOnlyTheVideoIsWritten) {
  RecorderOptions o = options();
  o.sound_available = [] { return false; };
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 0.3);
  // The video, the final video as it grows with its journal and the lock file that claims the
  // folder for the recording.
  EXPECT_EQ(names_in(recorder.tmp()),
            (std::set<std::string>{"v1.mkv", "f1.mp4", "f1.idx", platform::FOLDER_LOCK_FILE}));
  ASSERT_EQ(recorder.segments().size(), 1u);
  EXPECT_TRUE(recorder.segments().front()->audios.empty());
  recorder.stop();
  EXPECT_TRUE(recorder.errors().empty());
}

TEST_F(RecorderTest, TheWatcherKeepsTheTailOfFfmpegsOutputOnceItEnds) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  auto segment = recorder.segments().front();
  EXPECT_FALSE(segment->capture->log()) << "no log while ffmpeg runs";
  recorder.stop();
  ASSERT_TRUE(wait_until([&] { return segment->capture->log().has_value(); }));
  std::string log = *segment->capture->log();
  EXPECT_LE(ravik_core::char_count(log), 1500u);
  EXPECT_NE(log.find("frame="), std::string::npos) << log;
}

// A capture that ends while recording, without being told: the recorder says so at once
// with ffmpeg's last words, its time stands still from then on, and the segment keeps what
// reached the disk up to about a second before (Matroska writes a cluster every second).
struct LostCase {
  std::string name;
  int signal;
  std::string warning;
};

class LostCapture : public RecorderTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostCapture, IsNoticedStopsTheTimeAndKeepsWhatReachedTheDisk) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  record_until(recorder, 3.0);
  EXPECT_FALSE(recorder.capture_lost()) << "not while it runs";
  auto segment = recorder.segments().back();
  ASSERT_EQ(kill(static_cast<pid_t>(segment->proc->pid()), GetParam().signal), 0);
  ASSERT_TRUE(wait_until([&] { return recorder.capture_lost().has_value(); }));
  EXPECT_EQ(*recorder.capture_lost(), GetParam().warning);
  const double at_end = recorder.elapsed();
  EXPECT_GE(at_end, 3.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(recorder.elapsed(), at_end) << "the count stands still";
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::rec);

  std::string video = recorder.finish(progress());
  EXPECT_EQ(recorder.errors(), std::vector<std::string>{GetParam().warning});
  EXPECT_FALSE(recorder.capture_lost()) << "told once, then stopped";
  // The whole video decodes, and it holds the recording but its last second at most.
  ravik_test::ffmpeg_ok({"-v", "error", "-xerror", "-i", video, "-f", "null", "-"});
  const double duration = ravik_test::probe_media(video).duration_s;
  std::printf("%s: %.3f s recorded, %.3f s kept\n", GetParam().name.c_str(), at_end, duration);
  EXPECT_GT(duration, at_end - 1.5);
  EXPECT_LT(duration, at_end + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Table, LostCapture,
                         ::testing::Values(LostCase{"killed", SIGKILL, CAPTURE_LOST + "."},
                                           LostCase{"terminated", SIGTERM,
                                                    CAPTURE_LOST +
                                                        ": Exiting normally, received signal 15."}),
                         [](const auto& info) { return info.param.name; });

// A capture that gets no CPU (stopped here, as a machine with every core busy can starve it)
// takes no frames while the clock runs on. The count waits for what ffmpeg has taken, so a
// stop that comes meanwhile still gives a video as long as the count said.
TEST_F(RecorderTest, TheCountFollowsTheFramesTakenNotTheClock) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  record_until(recorder, 1.0);
  auto segment = recorder.segments().back();
  const pid_t capture = static_cast<pid_t>(segment->proc->pid());
  ASSERT_EQ(kill(capture, SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double counted = recorder.elapsed();

  // The stop's "q" waits in the pipe; ffmpeg takes it at its first look once it runs again.
  std::string video, failure;
  std::thread finishing([&] {
    try {
      video = recorder.finish();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  const bool stop_sent = wait_until([&] { return segment->stop_sent.load(); });
  kill(capture, SIGCONT);
  finishing.join();
  ASSERT_TRUE(stop_sent);
  ASSERT_EQ(failure, "");
  const double duration = ravik_test::probe_media(video).duration_s;
  std::printf("%.3f s counted, %.3f s in the video\n", counted, duration);
  EXPECT_GE(duration, counted);
}

// What a resume meets when the recorded window has gone: on Windows gdigrab starts and ends at
// once. A stand-in for ffmpeg does that while a flag file exists and runs the real one
// otherwise.
TEST_F(RecorderTest, ResumeWhoseCaptureEndsAtOnceStaysPausedAndSaysWhy) {
  const std::string flag = temp_.file("window-gone");
  const std::string ff = temp_.file("ffmpeg");
  // Only the capture (the one command that reads the test pattern) finds no window: a gone
  // window does not keep ffmpeg from making the part of segment 1, which is made in the
  // background from the pause on, right while the flag is there.
  write_failing_ffmpeg(ff, "testsrc", flag, "[gdigrab @ 0x1] Can't find window 'Qeyd', aborting.");
  RecorderOptions o = options(false, false);
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.0);
  recorder.pause();
  const double recorded = recorder.elapsed();
  ravik_test::write_file(flag, "");

  EXPECT_EQ(user_error_of([&] { recorder.resume(); }),
            NOT_STARTED + "Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.");
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::paused);
  EXPECT_EQ(recorder.segments().size(), 1u);
  EXPECT_EQ(recorder.elapsed(), recorded);
  std::set<std::string> files = names_in(recorder.tmp());
  files.erase("p1.mp4");  // segment 1's part, made in the background since the pause
  EXPECT_EQ(files,
            (std::set<std::string>{"v1.mkv", "f1.mp4", "f1.idx", platform::FOLDER_LOCK_FILE}));
  EXPECT_TRUE(recorder.errors().empty());

  // Once the window is back, the next resume records segment 2.
  fs::remove(flag);
  recorder.resume();
  EXPECT_EQ(recorder.state(), ravik_core::RecorderState::rec);
  record_until(recorder, recorded + 1.0);
  std::string video = recorder.finish(progress());
  EXPECT_EQ(texts_, (std::vector<std::string>{"Hazırlanır… (1/2)", "Hazırlanır… (2/2)"}));
  EXPECT_TRUE(recorder.errors().empty());
  EXPECT_NEAR(ravik_test::probe_media(video).duration_s, recorder.elapsed(), 0.5);
}

// A part that could not be made while recording (a passing fault: no process to spare, a
// scanner holding the closed file) is made again by finishing: the segment's file is sound.
TEST_F(RecorderTest, APartThatFailedWhileRecordingIsMadeAgainAtTheFinish) {
  const std::string flag = temp_.file("busy");
  const std::string tried = temp_.file("tried");
  const std::string ff = temp_.file("ffmpeg");
  write_failing_ffmpeg(ff, "p1.mp4", flag, "Resource temporarily unavailable", tried);
  RecorderOptions o = options(false, false);
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.0);
  ravik_test::write_file(flag, "");
  recorder.pause();
  ASSERT_TRUE(wait_until([&] { return fs::exists(tried); }, 30));
  fs::remove(flag);

  std::string video = recorder.finish(progress());
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_NEAR(ravik_test::probe_media(video).duration_s, recorder.elapsed(), 0.5);
}

// A recording without a pause once had all its sound mixed and encoded after the stop, and its
// picture copied twice, so the wait for the video grew with its length; later one ffmpeg run
// still joined picture and sound after the stop. The sound is encoded while it records and the
// program joins the recorded picture and that sound itself: no ffmpeg starts after the stop.
TEST_F(RecorderTest, TheSoundIsEncodedWhileRecordingSoTheStopEncodesNone) {
  const std::string log = temp_.file("commands");
  const std::string ff = temp_.file("ffmpeg");
  write_logging_ffmpeg(ff, log);
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.0);
  const std::string live = file_in(recorder, "a1.live.aac");
  ASSERT_TRUE(wait_until([&] { return fs::exists(live) && fs::file_size(live) > 0; }, 60))
      << "no sound was encoded while recording";
  const std::size_t before_stop = lines_of(log).size();

  std::string video = recorder.finish(progress());
  const std::vector<std::string> commands = lines_of(log);
  ASSERT_EQ(commands.size(), before_stop) << "after the stop: " << commands.back();
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  // The video was written while recording: the stop added only its last moments.
  EXPECT_EQ(recorder.live_join_refusal(), std::nullopt) << *recorder.live_join_refusal();
  // The length the recorded file states is the one the video has.
  EXPECT_NEAR(recorder.video_duration(), ravik_core::probe_duration(recorder.ff(), video), 0.02);
  const std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  EXPECT_NEAR(sound.size() / 48000.0, recorder.video_duration(), 0.012);
  const std::size_t middle = sound.size() / 2;
  EXPECT_GT(ravik_test::tone_share(sound, middle - 4800, middle + 4800, 440), 0.3);
  EXPECT_GT(ravik_test::tone_share(sound, middle - 4800, middle + 4800, 1000), 0.3);
}

// What the encoder running while recording gives a part is what finishing would make from the
// segment's sound files: both sources trimmed to the video's start and mixed, to the same
// length, sample for sample.
TEST_F(RecorderTest, ThePartsSoundEncodedWhileRecordingIsWhatItsSoundFilesGive) {
  Recorder recorder(area(), options());
  recorder.start();
  record_until(recorder, 3.0);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 3.5);
  const fs::path copy = temp_.file("copy");
  fs::create_directories(copy);
  recorder.finish(progress([&](int i) {
    // Part 1 has been taken by now; the folder still holds its files.
    if (i != 2) return;
    for (const char* name : {"v1.mkv", "s1.wav", "m1.wav", "a1.live.aac"})
      fs::copy_file(file_in(recorder, name), copy / name);
  }));
  ASSERT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  fs::rename(copy / "a1.live.aac", copy / "live.aac");

  const auto& segment = *recorder.segments().front();
  ravik_core::PartInputs inputs{1, (copy / "v1.mkv").string(), {}, true};
  for (const auto& audio : segment.audios) {
    inputs.audios.push_back({(copy / fs::path(audio->path()).filename()).string(),
                             segment.sound_start() - *audio->t0()});
  }
  ravik_core::Part from_files =
      ravik_core::make_part(recorder.ff(), copy.string(), inputs, ravik_core::Timeline{});
  ASSERT_TRUE(from_files.made && from_files.real_sound);
  const std::vector<std::int16_t> live =
      ravik_test::decode_mono_audio((copy / "live.aac").string());
  const std::vector<std::int16_t> made = ravik_test::decode_mono_audio(from_files.sound);
  ASSERT_EQ(live.size(), made.size());
  int largest_difference = 0;
  for (std::size_t i = 0; i < live.size(); ++i)
    largest_difference = std::max(largest_difference, std::abs(live[i] - made[i]));
  EXPECT_LE(largest_difference, 16);
}

// When the encoder that runs while recording fails, each part's sound is made from the sound
// files after all, as it was before that encoder existed: no sound is lost and nothing warns.
TEST_F(RecorderTest, AnEncoderThatFailsWhileRecordingLeavesTheSoundToTheFiles) {
  const std::string flag = temp_.file("no-encoder");
  const std::string ff = temp_.file("ffmpeg");
  write_failing_ffmpeg(ff, "pipe:0", flag, "Conversion failed!");
  ravik_test::write_file(flag, "");
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.5);
  recorder.pause();
  recorder.resume();
  record_until(recorder, 3.0);

  std::string video = recorder.finish(progress());
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  const std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  EXPECT_NEAR(sound.size() / 48000.0, recorder.video_duration(), 0.012);
  for (std::size_t at : {sound.size() / 4, 3 * sound.size() / 4}) {
    EXPECT_GT(ravik_test::tone_share(sound, at - 4800, at + 4800, 440), 0.3) << at;
    EXPECT_GT(ravik_test::tone_share(sound, at - 4800, at + 4800, 1000), 0.3) << at;
  }
}

// A part that never asks for its segment's sound (here its picture cannot be copied while
// recording; on a loaded machine also a segment of a single frame, with no room for sound)
// once left that segment's encoder waiting for the rest of the sound until the recording
// ended: under load a dozen encoders ran on, with hundreds of open files. Each ends with its
// part, and finishing makes that part's sound from the sound files.
TEST_F(RecorderTest, NoEncoderOfAnEndedSegmentRunsOnceItsPartIsMade) {
  const std::string flag = temp_.file("busy");
  const std::string tried = temp_.file("tried");
  const std::string ff = temp_.file("ffmpeg");
  write_failing_ffmpeg(ff, "p2.mp4", flag, "Resource temporarily unavailable", tried);
  RecorderOptions o = options();
  o.ff = ff;
  Recorder recorder(area(), o);
  recorder.start();
  record_until(recorder, 1.0);
  recorder.pause();
  recorder.resume();
  // The encoder begins once part 1 is made and the segment's sources have delivered.
  const std::string live = file_in(recorder, "a2.live.aac");
  ASSERT_TRUE(wait_until([&] { return ravik_test::process_with_marker_exists(live); }, 60))
      << "segment 2's sound was not encoded while recording";
  record_until(recorder, 2.5);
  ravik_test::write_file(flag, "");
  recorder.pause();
  ASSERT_TRUE(wait_until([&] { return fs::exists(tried); }, 60));
  EXPECT_TRUE(wait_until([&] { return !ravik_test::process_with_marker_exists(live); }, 30))
      << "segment 2's encoder runs on after its part";
  fs::remove(flag);

  std::string video = recorder.finish(progress());
  EXPECT_TRUE(recorder.errors().empty()) << recorder.errors().front();
  EXPECT_NEAR(ravik_test::probe_media(video).duration_s, recorder.elapsed(), 0.5);
  const std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(video);
  EXPECT_NEAR(sound.size() / 48000.0, recorder.video_duration(), 0.012);
  // Segment 2's sound, made from its files.
  const std::size_t in_second = sound.size() * 3 / 4;
  EXPECT_GT(ravik_test::tone_share(sound, in_second - 4800, in_second + 4800, 440), 0.3);
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Each closed segment once kept its pipe to ffmpeg open until the recorder went: a recording
// with about a thousand pauses ran out of file handles.
TEST_F(RecorderTest, ClosedSegmentsKeepNoDescriptorsOpen) {
  Recorder recorder(area(), options(false, false));
  recorder.start();
  recorder.pause();
  const std::size_t before = open_descriptors();
  constexpr int CYCLES = 12;
  for (int i = 0; i < CYCLES; ++i) {
    recorder.resume();
    recorder.pause();
  }
  // A watcher closes its end of the error output just after it has read the last byte.
  EXPECT_TRUE(wait_until([&] { return open_descriptors() <= before; }))
      << open_descriptors() - before << " more after " << CYCLES << " pauses";
  EXPECT_EQ(recorder.segments().size(), 1u + CYCLES);
  recorder.stop();
}

// A video appears under its name only whole, moved there; a video of a recording appears
// only once its folder is marked finished, so that no moment leaves a second video to make.
using Event = ravik_test::FolderEvents::Event;

void expect_only_moved_in(const std::vector<Event>& events, const std::string& folder) {
  for (const Event& e : events) {
    // Hidden names are for unfinished files.
    if (e.folder == folder && e.name.ends_with(".mp4") && !e.name.starts_with(".")) {
      EXPECT_NE(e.kind, Event::Kind::created) << e.name << " was written under its name";
    }
  }
}

// Where in `events` the name was moved into `folder`, or marked (written) there.
std::ptrdiff_t index_of(const std::vector<Event>& events, const std::string& folder,
                        const std::string& name, Event::Kind kind) {
  auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.folder == folder && e.name == name && e.kind == kind;
  });
  return it == events.end() ? -1 : it - events.begin();
}

TEST_F(RecorderTest, TheVideoIsMovedToItsNameWholeAfterTheFolderIsMarked) {
  for (const bool written_while_recording : {true, false}) {
    SCOPED_TRACE(written_while_recording ? "written while recording" : "joined after the stop");
    texts_.clear();
    Recorder recorder(area(), options(true, false));
    recorder.start();
    ravik_test::FolderEvents events;
    events.watch(out_dir());
    events.watch(recorder.tmp());
    record_until(recorder, 0.5);
    recorder.pause();
    recorder.resume();
    record_until(recorder, 1.0);
    const std::string video = recorder.finish(progress([&](int i) {
      if (!written_while_recording && i == 2) fs::remove(file_in(recorder, "f1.mp4"));
    }));
    if (!written_while_recording) {
      EXPECT_TRUE(recorder.live_join_refusal().has_value());
    }

    const std::vector<Event> seen = events.take();
    expect_only_moved_in(seen, out_dir());
    const std::string name = fs::path(video).filename().string();
    const auto moved = index_of(seen, out_dir(), name, Event::Kind::moved_in);
    const auto marked =
        index_of(seen, recorder.tmp(), ravik_core::FINISHED_MARK, Event::Kind::closed_written);
    ASSERT_GE(moved, 0);
    EXPECT_GE(marked, 0);
    EXPECT_LT(marked, moved) << "marked before it could be seen";
    const ravik_test::FfmpegRun decoded =
        ravik_test::run_ffmpeg({"-v", "error", "-i", video, "-f", "null", "-"});
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "") << "decodes to its end";
    EXPECT_FALSE(fs::exists(recorder.tmp()));
    fs::remove(video);
  }
}

// The small copy takes seconds to minutes: a program ended meanwhile must not leave a broken
// copy under the name the result dialog offers.
TEST_F(RecorderTest, TheSmallCopyIsMovedToItsNameWhole) {
  const std::string video = temp_.file("Ekran_2026-01-02_03-04-05.mp4");
  ravik_test::make_video(video, 320, 240, 2);
  ravik_test::FolderEvents events;
  events.watch(temp_.path());
  const std::string small = ravik_core::compress(video);
  const std::vector<Event> seen = events.take();
  expect_only_moved_in(seen, temp_.path().string());
  EXPECT_GE(index_of(seen, temp_.path().string(), fs::path(small).filename().string(),
                     Event::Kind::moved_in),
            0);
  EXPECT_EQ(names_in(temp_.path().string()),
            (std::set<std::string>{"Ekran_2026-01-02_03-04-05.mp4",
                                   "Ekran_2026-01-02_03-04-05_kicik.mp4"}))
      << "nothing else is left beside them";
}

}  // namespace
