// Every form of the program's ffmpeg command lines, run through the ffmpeg.exe the Windows
// package ships (found as the program finds it; scripts/test-windows puts its folder on the
// search path). That ffmpeg is built with only the parts these lines use: one left out makes
// the form's test fail here with ffmpeg's own words naming it ("Unknown encoder", "No such
// filter", "Unknown input format"...), not a recording at a user's desk.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/constants.h"
#include "core/media_files.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/runner.h"
#include "core/wav_file.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"

namespace {

using ravik_core::Args;
using ravik_core::AudioPart;

// The mux and join time-out the program uses.
constexpr double RUN_TIMEOUT_S = 600;

std::string ff() {
  return ravik_core::ffmpeg_path();
}

void expect_ok(const Args& cmd) {
  ravik_core::CommandResult result = ravik_core::run(cmd, RUN_TIMEOUT_S);
  EXPECT_TRUE(result.ok) << "ffmpeg says: " << result.error;
}

// A capture of the command's own form: gdigrab, the pad filter, libx264 into Matroska,
// stopped with "q" on its input as the recorder stops it, `seconds` after it began capturing
// (ffmpeg takes a while to start under Wine).
void capture(const ravik_core::Area& area, const std::string& mkv, double seconds) {
  platform::ChildOptions options;
  options.stdin_mode = platform::StdStream::pipe;
  options.stderr_mode = platform::StdStream::pipe;
  options.windows_creation_flags = ravik_core::NO_WINDOW;
  auto child = platform::ChildProcess::start(ravik_core::capture_cmd(ff(), area, 30, mkv), options);
  platform::PipeReader err = child.take_stderr();
  std::mutex mutex;
  std::string log;
  std::thread reader([&] {
    char buffer[256];
    while (std::size_t n = err.read(buffer, sizeof buffer)) {
      std::lock_guard lock(mutex);
      log.append(buffer, n);
    }
  });
  auto capturing = [&] {
    std::lock_guard lock(mutex);
    return log.find("frame=") != std::string::npos;
  };
  for (int i = 0; i < 600 && !capturing() && child.running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  child.stdin_pipe().write_all("q");
  std::optional<int> status = child.wait_for(30);
  if (!status) child.kill();
  reader.join();
  ASSERT_EQ(status, std::optional<int>(0)) << "ffmpeg says: " << log;
}

// One second of a 440 Hz tone, 16-bit stereo at 48000 Hz, as the sound recorders write it.
void write_tone(const std::string& path) {
  ravik_core::WavFile wav(path, 48000);
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 48000; ++i) {
    auto s = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 48000.0));
    samples.push_back(s);
    samples.push_back(s);
  }
  wav.write(samples);
  wav.close();
}

class ShippedFfmpeg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(ff().empty()) << "no ffmpeg.exe on the search path";
    folder_ = std::make_unique<ravik_test::TempFolder>();
    capture(ravik_core::Area::rect(0, 0, 321, 241), file("v1.mkv"), 2);
    write_tone(file("s1.wav"));
    write_tone(file("m1.wav"));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::string file(const std::string& name) { return folder_->file(name); }

  static inline std::unique_ptr<ravik_test::TempFolder> folder_;
};

TEST_F(ShippedFfmpeg, CapturesTheScreenIntoMatroska) {
  EXPECT_GT(ravik_core::probe_duration(ff(), file("v1.mkv")), 1.0);
  EXPECT_NE(ravik_test::ffmpeg_banner(file("v1.mkv")).find("Video: h264"), std::string::npos)
      << ravik_test::ffmpeg_banner(file("v1.mkv"));
}

TEST_F(ShippedFfmpeg, CapturesAWindowByItsTitle) {
  // The title form fails the same way for a window that does not exist: gdigrab is asked.
  ravik_core::CommandResult result =
      ravik_core::run(ravik_core::capture_cmd(ff(), ravik_core::Area::window("Yoxdur pəncərə"), 30,
                                              file("none.mkv")),
                      60);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("Can't find window"), std::string::npos) << result.error;
}

// A part's picture: the segment's video copied into MP4.
TEST_F(ShippedFfmpeg, CopiesASegmentsPictureIntoItsPart) {
  const std::string part = file("p1.mp4");
  expect_ok(ravik_core::mux_cmd(ff(), file("v1.mkv"), {}, part));
  const std::string banner = ravik_test::ffmpeg_banner(part);
  EXPECT_NE(banner.find("Video: h264"), std::string::npos) << banner;
  EXPECT_EQ(banner.find("Audio:"), std::string::npos) << banner;
}

// A part's sound: silence alone, one sound file, two mixed, and one that starts after the
// video (silence put before it).
struct SoundCase {
  int files;
  std::int64_t skip_samples;
};

class ShippedFfmpegPartSound : public ShippedFfmpeg,
                               public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ShippedFfmpegPartSound, EncodesThePartsSoundOnce) {
  std::vector<AudioPart> sounds;
  for (const char* name : {"s1.wav", "m1.wav"}) {
    if (static_cast<int>(sounds.size()) < GetParam().files) sounds.push_back({file(name), 0.1});
  }
  const std::string sound = file("a" + std::to_string(GetParam().files) + "_" +
                                 std::to_string(-GetParam().skip_samples) + ".aac");
  expect_ok(ravik_core::part_sound_cmd(ff(), sounds, GetParam().skip_samples,
                                       ravik_core::SOUND_RATE, sound));
  const std::string banner = ravik_test::ffmpeg_banner(sound);
  EXPECT_NE(banner.find("Audio: aac"), std::string::npos) << banner;
}

INSTANTIATE_TEST_SUITE_P(Sounds, ShippedFfmpegPartSound,
                         ::testing::Values(SoundCase{0, 0}, SoundCase{1, 0}, SoundCase{2, 0},
                                           SoundCase{1, -2400}));

// The encoder that runs while a segment records takes the sound as a WAV stream on its input.
TEST_F(ShippedFfmpeg, EncodesSoundArrivingOnItsInput) {
  const std::string sound = file("live.aac");
  platform::ChildOptions options;
  options.stdin_mode = platform::StdStream::pipe;
  options.windows_creation_flags = ravik_core::NO_WINDOW;
  auto encoder = platform::ChildProcess::start(ravik_core::sound_encoder_cmd(ff(), sound), options);
  ASSERT_TRUE(encoder.stdin_pipe().write_all(ravik_core::wav_stream_header(48000)));
  // One second of sound, 46 whole AAC frames and a part of one (the encoder's delay adds one).
  std::string samples(48000 * 4, '\0');
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i + 1] = (i / 200) % 2 ? 20 : -20;
  ASSERT_TRUE(encoder.stdin_pipe().write_all(samples));
  encoder.stdin_pipe().close();
  ASSERT_EQ(encoder.wait_for(RUN_TIMEOUT_S), std::optional<int>(0));
  EXPECT_EQ(ravik_core::adts_frames(sound), std::optional<std::int64_t>(48));
}

// The last part's picture goes into the join as it was recorded: Matroska, its length read
// from the file.
TEST_F(ShippedFfmpeg, JoinsTheLastPartAsItWasRecorded) {
  const std::string part = file("k.mp4");
  expect_ok(ravik_core::mux_cmd(ff(), file("v1.mkv"), {}, part));
  const double one = ravik_core::probe_duration(ff(), part);
  std::optional<double> recorded = ravik_core::mkv_duration_s(file("v1.mkv"));
  ASSERT_TRUE(recorded);
  EXPECT_NEAR(*recorded, one, 0.02);
  const std::string sound = file("k.aac");
  expect_ok(ravik_core::part_sound_cmd(ff(), {{file("m1.wav"), 0.0}}, 0,
                                       std::llround(2 * one * ravik_core::SOUND_RATE), sound));
  const std::string joined = file("Ekran_son.mp4");
  ravik_core::Command join =
      ravik_core::join_cmd(ff(), {part, file("v1.mkv")}, sound, joined, file("list2.txt"));
  ravik_core::CommandResult result = ravik_core::run(join.args, RUN_TIMEOUT_S, join.working_dir);
  EXPECT_TRUE(result.ok) << "ffmpeg says: " << result.error;
  EXPECT_NEAR(ravik_core::probe_duration(ff(), joined), 2 * one, 0.1);
}

// The join copies the parts' pictures and their sound into one MP4; the small copy follows.
TEST_F(ShippedFfmpeg, JoinsPartsByCopyAndMakesTheSmallCopy) {
  const std::string part = file("j.mp4");
  expect_ok(ravik_core::mux_cmd(ff(), file("v1.mkv"), {}, part));
  const double one = ravik_core::probe_duration(ff(), part);
  const std::string sound = file("j.aac");
  expect_ok(ravik_core::part_sound_cmd(ff(), {{file("m1.wav"), 0.0}}, 0,
                                       std::llround(2 * one * ravik_core::SOUND_RATE), sound));
  const std::string joined = file("Ekran.mp4");
  ravik_core::Command join =
      ravik_core::join_cmd(ff(), {part, part}, sound, joined, file("list.txt"));
  ravik_core::CommandResult result = ravik_core::run(join.args, RUN_TIMEOUT_S, join.working_dir);
  EXPECT_TRUE(result.ok) << "ffmpeg says: " << result.error;
  EXPECT_NEAR(ravik_core::probe_duration(ff(), joined), 2 * one, 0.3);
  EXPECT_NE(ravik_test::ffmpeg_banner(joined).find("Audio: aac"), std::string::npos);

  const std::string small = ravik_core::compress(joined, ff());
  EXPECT_EQ(small, file("Ekran_kicik.mp4"));
  EXPECT_NEAR(ravik_core::probe_duration(ff(), small), 2 * one, 0.3);
  EXPECT_EQ(ravik_test::video_size(small), std::make_pair(320, 240));
}

}  // namespace
