// Taking over recordings cut short, with the real ffmpeg: folders as a killed recorder leaves
// them (finished segments, a last video whose end was cut off, sound files whose headers were
// never brought up to date), folders with nothing in them, folders no video can be made from,
// a folder whose video was made before its removal was cut short, a folder a running
// recording holds, and the video written while recording as the source a power loss spared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/growing_journal.h"
#include "core/live_join.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/recording_folder.h"
#include "core/recovery.h"
#include "core/wav_file.h"
#include "platform/utf8_path.h"
#include "tests/support/desktop_driver.h"
#include "tests/support/media.h"
#include "tests/support/recording.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::Recovered;

constexpr int RATE = 48000;

// A WAV file as the sound recorder writes it: `seconds` of a sine of `hz`, after `silence_s`
// of silence.
void write_tone(const fs::path& path, double seconds, double hz, double silence_s = 0) {
  ravik_core::WavFile wav(platform::from_path(path), RATE);
  std::vector<std::int16_t> samples;
  const int silent = static_cast<int>(silence_s * RATE);
  const int frames = silent + static_cast<int>(seconds * RATE);
  for (int i = 0; i < frames; ++i) {
    const auto v = i < silent
                       ? std::int16_t{0}
                       : static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / RATE));
    samples.push_back(v);
    samples.push_back(v);
  }
  wav.write(samples);
  wav.close();
}

// What a recorder killed while writing may leave: a header that says the file holds only its
// first `seconds`, or with 0, nothing at all.
void stale_sizes(const fs::path& wav, double seconds) {
  std::string bytes = ravik_test::read_file(wav);
  const auto data = static_cast<std::uint32_t>(seconds * RATE) * 4;
  for (auto [at, value] : {std::pair<std::size_t, std::uint32_t>{4, 36 + data}, {40, data}}) {
    for (std::size_t i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  ravik_test::write_file(wav, bytes);
}

// A capture's video of `seconds` at 30 frames per second, 320x240, as ffmpeg writes it.
void capture_video(const fs::path& path, double seconds) {
  ravik_test::ffmpeg_ok({"-f", "lavfi", "-i",
                         "testsrc=size=320x240:rate=30:duration=" + std::to_string(seconds), "-c:v",
                         "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p",
                         platform::from_path(path)});
}

// Cuts the file to `share` of its size: what a killed ffmpeg leaves of its last video.
void cut_off(const fs::path& path, double share) {
  std::string bytes = ravik_test::read_file(path);
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
  ravik_test::write_file(path, bytes);
}

class Recovery : public ::testing::Test {
 protected:
  std::string out() const { return platform::from_path(out_); }

  fs::path folder(const std::string& name) {
    fs::path f = out_ / name;
    fs::create_directories(f);
    return f;
  }

  std::vector<Recovered> recover() {
    return ravik_core::recover_recordings(out(), ravik_core::ffmpeg_path(), "Ekran");
  }

  std::vector<fs::path> videos() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(out_))
      if (e.path().extension() == ".mp4") found.push_back(e.path());
    return found;
  }

  ravik_test::TempFolder temp_;
  fs::path out_ = temp_.path() / "Tarvelo videolar ş";
};

// A recording paused once and then killed: the first segment closed properly, the second cut
// off with its sound file's header never finished. Its video holds both, sound throughout.
TEST_F(Recovery, AKilledRecordingBecomesItsVideoNamedFromItsStart) {
  const fs::path f = folder(".yazilir_093015000042");
  capture_video(f / "v1.mkv", 2);
  write_tone(f / "s1.wav", 2.25, 440);
  capture_video(f / "v2.mkv", 4);
  cut_off(f / "v2.mkv", 0.6);
  write_tone(f / "s2.wav", 3, 1000);
  stale_sizes(f / "s2.wav", 0.5);

  std::vector<Recovered> done = recover();
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
  EXPECT_FALSE(fs::exists(f)) << "the folder goes";
  ASSERT_EQ(videos().size(), 1u);
  const std::string name = platform::from_path(videos()[0].filename());
  EXPECT_EQ(done[0].video, platform::from_path(videos()[0]));
  EXPECT_TRUE(name.starts_with("Ekran_") && name.ends_with("_09-30-15.mp4")) << name;

  const double duration = ravik_test::probe_media(done[0].video).duration_s;
  EXPECT_GT(duration, 3.0) << "the first segment and what reached the disk of the second";
  EXPECT_LT(duration, 6.0);
  // The second segment's sound, from the file whose header said it held half a second, plays
  // with its picture to the end.
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(done[0].video);
  ASSERT_GT(sound.size(), static_cast<std::size_t>(3.0 * RATE));
  EXPECT_GT(ravik_test::tone_share(sound, RATE / 2, 3 * RATE / 2, 440), 0.5);
  EXPECT_GT(ravik_test::tone_share(sound, 3 * RATE, 7 * RATE / 2, 1000), 0.5);
}

// The recorder keeps each segment's measured sound offset in the folder; the video is put
// together with it. A line the crash cut short counts as none: the usual estimate then.
TEST_F(Recovery, TheKeptSoundOffsetPutsTheSoundInStep) {
  struct Case {
    const char* kept;
    double tone_from_s;  // where the tone starts in the video
  };
  for (const Case& c : {Case{"s1.wav\t1.000000\n", 0.0}, Case{"s1.wav\t1.0000", 0.75}}) {
    SCOPED_TRACE(c.kept);
    const fs::path f = folder(".yazilir_080000000000");
    capture_video(f / "v1.mkv", 3);
    // The sound recorder began a second before the first frame; the tone starts with it.
    write_tone(f / "s1.wav", 3, 1000, 1.0);
    ravik_test::write_file(f / "y1.txt", c.kept);

    std::vector<Recovered> done = recover();
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
    std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(done[0].video);
    const auto at = [](double s) { return static_cast<std::size_t>(s * RATE); };
    ASSERT_GT(sound.size(), at(2.5));
    EXPECT_GT(ravik_test::tone_share(sound, at(c.tone_from_s + 0.1), at(c.tone_from_s + 0.6), 1000),
              0.5);
    if (c.tone_from_s > 0.5) {
      EXPECT_LT(ravik_test::tone_share(sound, at(0.1), at(c.tone_from_s - 0.1), 1000), 0.1);
    }
    fs::remove(done[0].video);
  }
}

// Only headers: ffmpeg and the sound recorder were killed before anything was recorded.
TEST_F(Recovery, AFolderWithNothingPlayableIsRemoved) {
  const fs::path f = folder(".yazilir_101010000000");
  capture_video(f / "v1.mkv", 1);
  ravik_test::write_file(f / "v1.mkv", ravik_test::read_file(f / "v1.mkv").substr(0, 400));
  { ravik_core::WavFile(platform::from_path(f / "s1.wav"), RATE).close(); }

  std::vector<Recovered> done = recover();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].kind, Recovered::Kind::removed);
  EXPECT_FALSE(fs::exists(f));
  EXPECT_TRUE(videos().empty());
}

// A folder whose video ffmpeg cannot read: reported the first time, then left as it is.
TEST_F(Recovery, AFolderThatGivesNoVideoIsReportedOnceAndKept) {
  const fs::path f = folder(".yazilir_111111000000");
  ravik_test::write_file(f / "v1.mkv", std::string(5000, 'z'));

  std::vector<Recovered> first = recover();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, Recovered::Kind::failed);
  EXPECT_TRUE(first[0].error.starts_with("Video yaranmadı. ")) << first[0].error;
  EXPECT_EQ(first[0].folder, platform::from_path(f));
  EXPECT_TRUE(videos().empty()) << "nothing half made is left under the name";

  std::vector<Recovered> again = recover();
  ASSERT_EQ(again.size(), 1u) << "tried again at the next start";
  EXPECT_EQ(again[0].kind, Recovered::Kind::failed);
  EXPECT_TRUE(again[0].reported_before) << "told once";
  EXPECT_EQ(ravik_test::read_file(f / "v1.mkv"), std::string(5000, 'z')) << "left alone";
}

// Most causes of a failed take-over pass (a full disk, a file held open, ffmpeg missing or
// broken): the folder is tried again at every start until its video is made, and the user is
// told once.
TEST_F(Recovery, AFolderThatFailedIsTriedAgainAtEveryStartAndToldOnce) {
  const fs::path f = folder(".yazilir_121500000000");
  capture_video(f / "v1.mkv", 2);
  write_tone(f / "s1.wav", 2, 440);
  const std::string broken = platform::from_path(temp_.path() / "ffmpeg");
  ravik_test::write_file(broken, "#!/bin/sh\nexit 1\n");
  fs::permissions(broken, fs::perms::owner_all);

  for (const bool told : {false, true}) {
    std::vector<Recovered> done = ravik_core::recover_recordings(out(), broken, "Ekran");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].kind, Recovered::Kind::failed);
    EXPECT_EQ(done[0].reported_before, told);
  }
  std::vector<Recovered> done = recover();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(videos().size(), 1u);
}

// What a power loss leaves of a segment and its sound: a few kilobytes. A video without a
// picture is no video: nothing is reported as made, and the folder stays.
TEST_F(Recovery, AJoinWithoutAPictureIsNoVideo) {
  const fs::path f = folder(".yazilir_121600000000");
  capture_video(f / "v1.mkv", 6);
  std::string picture = ravik_test::read_file(f / "v1.mkv");
  picture.resize(1500);
  ravik_test::write_file(f / "v1.mkv", picture);
  for (const char* wav : {"s1.wav", "m1.wav"}) {
    write_tone(f / wav, 1, 440);
    std::string bytes = ravik_test::read_file(f / wav);
    bytes.resize(1043);
    ravik_test::write_file(f / wav, bytes);
  }
  std::vector<Recovered> done = recover();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].kind, Recovered::Kind::failed);
  EXPECT_TRUE(videos().empty());
  EXPECT_EQ(ravik_test::read_file(f / "v1.mkv"), picture) << "kept for a later try";
}

// A recording that runs holds its folder: taking over leaves it be, and the recording ends
// into its own video.
TEST_F(Recovery, AFolderARunningRecordingHoldsIsLeftAlone) {
  ravik_core::RecorderOptions o;
  o.out_dir = out();
  o.test_source = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30,realtime"};
  o.sys_audio = false;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 320, 240), o);
  recorder.start();
  ravik_test::record_until(recorder, 1.0);

  EXPECT_TRUE(recover().empty());
  EXPECT_TRUE(fs::exists(platform::to_path(recorder.tmp()) / "v1.mkv"));
  EXPECT_TRUE(videos().empty());

  // The result is told as soon as the video is in place, the folder marked as done with.
  bool told = false;
  const std::string video = recorder.finish({}, [&](const std::string& made) {
    told = true;
    EXPECT_TRUE(fs::exists(platform::to_path(made)));
    EXPECT_TRUE(fs::exists(platform::to_path(recorder.tmp()) / ravik_core::FINISHED_MARK));
  });
  EXPECT_TRUE(told);
  EXPECT_TRUE(fs::exists(platform::to_path(video)));
  EXPECT_FALSE(fs::exists(platform::to_path(recorder.tmp())));
}

// The video was made and the program ended (or crashed) while it removed the folder: what is
// left is removed, never made into a second video, with ffmpeg or without it.
TEST_F(Recovery, AFinishedFolderIsOnlyRemoved) {
  for (const std::string& ff : {ravik_core::ffmpeg_path(), std::string()}) {
    SCOPED_TRACE(ff);
    const fs::path f = folder(".yazilir_131313000000");
    capture_video(f / "v1.mkv", 1);
    write_tone(f / "s1.wav", 1, 440);
    ravik_test::write_file(f / ravik_core::FINISHED_MARK, "");

    EXPECT_TRUE(ravik_core::recover_recordings(out(), ff, "Ekran").empty()) << "nothing to tell";
    EXPECT_FALSE(fs::exists(f));
    EXPECT_TRUE(videos().empty());
  }
}

TEST_F(Recovery, WithoutFfmpegNothingIsTouched) {
  const fs::path f = folder(".yazilir_121212000000");
  capture_video(f / "v1.mkv", 1);
  EXPECT_TRUE(ravik_core::recover_recordings(out(), "", "Ekran").empty());
  EXPECT_TRUE(fs::exists(f / "v1.mkv"));
}

// A capture killed early may have written less picture than the sound recorders wrote sound:
// the video keeps all the sound, the last picture held as long as it goes on.
TEST_F(Recovery, AllTheSoundThatReachedTheDiskIsKept) {
  const fs::path f = folder(".yazilir_121700000000");
  capture_video(f / "v1.mkv", 0.1);
  write_tone(f / "s1.wav", 3, 440);
  write_tone(f / "m1.wav", 4, 1000);
  stale_sizes(f / "m1.wav", 0);

  std::vector<Recovered> done = recover();
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
  // The microphone began a quarter second before the picture (no kept offset: the estimate).
  EXPECT_GT(ravik_test::probe_media(done[0].video).duration_s, 3.7);
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(done[0].video);
  ASSERT_GT(sound.size(), static_cast<std::size_t>(3.7 * RATE));
  EXPECT_GT(ravik_test::tone_share(sound, 3.3 * RATE, 3.7 * RATE, 1000), 0.5)
      << "the microphone's last second";
}

// The number of picture frames in `video`.
int picture_frames(const fs::path& video) {
  return std::stoi(ravik_test::ffprobe_stdout(
      {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
       "stream=nb_read_packets", "-of", "csv=p=0", platform::from_path(video)}));
}

// A recording of two segments (3 s, then 2 s after a pause) whose video was written while
// recording, `closed`: up to each segment's end (else the last half second of each is not yet
// written). The live join then ends as a kill ends it, its growing video never finished.
class RecoveryFromGrowing : public Recovery {
 protected:
  static constexpr double SECONDS[] = {3, 2};

  fs::path record(bool closed) {
    const fs::path f = folder(".yazilir_150000000000");
    ravik_core::LiveJoin join(platform::from_path(f));
    for (std::size_t i = 0; i < std::size(SECONDS); ++i) {
      const std::string n = std::to_string(i + 1);
      capture_video(f / ("v" + n + ".mkv"), SECONDS[i]);
      write_tone(f / ("s" + n + ".wav"), SECONDS[i], 440);
      const fs::path live_sound = f / ("a" + n + ".live.aac");
      ravik_test::ffmpeg_ok({"-i", platform::from_path(f / ("s" + n + ".wav")), "-c:a", "aac", "-f",
                             "adts", platform::from_path(live_sound)});
      join.add_segment(platform::from_path(f / ("v" + n + ".mkv")),
                       platform::from_path(live_sound));
      if (closed) {
        join.video_closed(platform::from_path(f / ("v" + n + ".mkv")));
        join.sound_closed(platform::from_path(live_sound));
      }
      join.read_now();
    }
    return f;
  }

  // The one video recovery gives, decoded to its end without an error.
  fs::path recovered_video() {
    const std::vector<Recovered> done = recover();
    EXPECT_EQ(done.size(), 1u);
    if (done.size() != 1u) return {};
    EXPECT_EQ(done[0].kind, Recovered::Kind::video) << done[0].error;
    const std::vector<fs::path> made = videos();
    EXPECT_EQ(made.size(), 1u);
    if (made.size() != 1u) return {};
    const ravik_test::FfmpegRun decoded = ravik_test::run_ffmpeg(
        {"-v", "error", "-i", platform::from_path(made[0]), "-f", "null", "-"});
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "") << "decodes to its end";
    return made[0];
  }
};

// What a power loss can leave: the segments cut to a few kilobytes, the sound files to their
// header and a frame, while the growing video holds the frames, with bytes after the last
// journaled ones and a journal record cut short. The video is made from the growing one.
TEST_F(RecoveryFromGrowing, APowerLossThatTookTheSegmentsLeavesTheGrowingVideosFrames) {
  const fs::path f = record(true);
  for (const char* video : {"v1.mkv", "v2.mkv"}) {
    std::string bytes = ravik_test::read_file(f / video);
    bytes.resize(5000);
    ravik_test::write_file(f / video, bytes);
  }
  for (const char* wav : {"s1.wav", "s2.wav"}) {
    std::string bytes = ravik_test::read_file(f / wav);
    bytes.resize(1043);
    ravik_test::write_file(f / wav, bytes);
  }
  std::ofstream(f / ravik_core::GROWING_VIDEO, std::ios::binary | std::ios::app)
      << std::string(3000, '\x17');
  std::ofstream(f / ravik_core::GROWING_JOURNAL, std::ios::binary | std::ios::app) << "C\x40\0";

  const fs::path video = recovered_video();
  ASSERT_FALSE(video.empty());
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(picture_frames(video), 150) << "every frame of both segments";
  const ravik_test::MediaInfo info = ravik_test::probe_media(platform::from_path(video));
  EXPECT_NEAR(info.duration_s, 5, 0.1);
  EXPECT_EQ(info.stream_kinds, (std::vector<std::string>{"video", "audio"}));
  std::vector<std::int16_t> sound = ravik_test::decode_mono_audio(platform::from_path(video));
  EXPECT_GT(ravik_test::tone_share(sound, 4 * RATE, static_cast<std::size_t>(4.8 * RATE), 440), 0.5)
      << "the second segment's sound";
}

// Whole segments hold every frame, the growing video not the last moments of each: the video
// is made from the segments.
TEST_F(RecoveryFromGrowing, WholeSegmentsAreTakenOverAGrowingVideoThatHoldsLess) {
  record(false);
  const fs::path video = recovered_video();
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(picture_frames(video), 150);
}

// A finish (or a take-over) cut short at each of its steps, by a kill or a power loss: the
// next start gives exactly one whole video of the recording.
struct CutShort {
  const char* name;
  bool made_in_folder;  // the folder holds its video (video.mp4)
  double made_share;    // of it, what reached the disk
  bool marked;          // the folder is marked finished, naming its video
  bool moved;           // the video is at its name
  double moved_share;   // of it, what reached the disk
  bool recording_left;  // the segment is still in the folder
};

class RecoveryCutShort : public Recovery, public ::testing::WithParamInterface<CutShort> {};

TEST_P(RecoveryCutShort, GivesExactlyOneWholeVideo) {
  const CutShort& c = GetParam();
  const fs::path f = folder(".yazilir_140000000000");
  capture_video(f / "v1.mkv", 2);
  write_tone(f / "s1.wav", 2, 440);
  // The video a finish makes of it.
  const fs::path whole = temp_.path() / "whole.mp4";
  ravik_test::ffmpeg_ok({"-i", platform::from_path(f / "v1.mkv"), "-i",
                         platform::from_path(f / "s1.wav"), "-c:v", "copy", "-c:a", "aac",
                         "-movflags", "+faststart", platform::from_path(whole)});
  const fs::path named = out_ / "Ekran_2026-12-18_14-00-00.mp4";
  if (c.made_in_folder) {
    fs::copy_file(whole, f / ravik_core::MADE_VIDEO);
    cut_off(f / ravik_core::MADE_VIDEO, c.made_share);
  }
  if (c.marked) {
    ASSERT_TRUE(ravik_core::mark_finished(platform::from_path(f), platform::from_path(named)));
  }
  if (c.moved) {
    fs::copy_file(whole, named);
    cut_off(named, c.moved_share);
  }
  if (!c.recording_left) fs::remove(f / "v1.mkv");

  recover();
  EXPECT_FALSE(fs::exists(f));
  const std::vector<fs::path> made = videos();
  ASSERT_EQ(made.size(), 1u);
  if (c.marked) {
    EXPECT_EQ(made[0], named) << "the name it was given";
  }
  const ravik_test::FfmpegRun decoded = ravik_test::run_ffmpeg(
      {"-v", "error", "-i", platform::from_path(made[0]), "-f", "null", "-"});
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.err, "") << "decodes to its end";
  EXPECT_GT(ravik_test::probe_media(platform::from_path(made[0])).duration_s, 1.8);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RecoveryCutShort,
    ::testing::Values(CutShort{"JoinCutShort", true, 0.4, false, false, 0, true},
                      CutShort{"MadeNotMarked", true, 1, false, false, 0, true},
                      CutShort{"MarkedNotMoved", true, 1, true, false, 0, true},
                      CutShort{"MovedNotRemoved", false, 0, true, true, 1, true},
                      CutShort{"MovedThenPowerLossTookItAll", false, 0, true, true, 0, true},
                      CutShort{"MovedThenPowerLossCutIt", false, 0, true, true, 0.5, true},
                      CutShort{"RemovalCutShort", false, 0, true, true, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
