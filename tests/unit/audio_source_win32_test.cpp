// Sound capture through WASAPI, against the virtual desktop's sound server: its default
// microphone is a 440 Hz sine source, its default speaker a null sink.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/clock.h"
#include "core/sound_placer.h"
#include "platform/audio_source.h"
#include "platform/capture_gaps.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {

// Reads from the stream until at least `frames` frames arrived (or 20 s passed); all of them.
platform::AudioBlock collect(platform::AudioStream& stream, std::size_t frames) {
  platform::AudioBlock all;
  ravik_test::wait_until([&] {
    if (auto block = stream.read()) {
      all.channels = block->channels;
      all.samples.insert(all.samples.end(), block->samples.begin(), block->samples.end());
    }
    return all.frames() >= frames;
  });
  return all;
}

// Whether this runs under Wine rather than Windows: Wine's ntdll names its version.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

float loudest(const platform::AudioBlock& block) {
  float peak = 0.0f;
  for (float s : block.samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

TEST(WindowsAudio, MicrophoneDeliversTheSineSource) {
  std::vector<std::string> mics = platform::microphone_names();
  ASSERT_FALSE(mics.empty());
  std::string default_mic = platform::default_microphone_name();
  EXPECT_NE(std::find(mics.begin(), mics.end(), default_mic), mics.end()) << default_mic;

  std::unique_ptr<platform::AudioSource> source = platform::find_source("mic", "");
  EXPECT_EQ(source->name(), default_mic);
  std::unique_ptr<platform::AudioStream> stream = source->open(48000, 2, 1024);
  platform::AudioBlock block = collect(*stream, 24000);
  ASSERT_GE(block.frames(), 24000u);
  EXPECT_EQ(block.channels, 2);
  EXPECT_GT(loudest(block), 0.05f);
  EXPECT_LE(loudest(block), 1.01f);
}

TEST(WindowsAudio, SpeakerLoopbackDeliversFrames) {
  EXPECT_FALSE(platform::default_speaker_name().empty());
  std::unique_ptr<platform::AudioSource> source = platform::find_source("system", "");
  std::unique_ptr<platform::AudioStream> stream;
  try {
    stream = source->open(48000, 2, 1024);
  } catch (const platform::AudioError& error) {
    // Wine 8 refuses loopback capture on a speaker (AUDCLNT_E_WRONG_ENDPOINT_TYPE); Windows
    // has it, so anywhere else the failure stands.
    if (under_wine() && error.code() == "HRESULT 0x88890003") {
      EXPECT_EQ(error.kind(), platform::AudioError::Kind::device_refused);
      GTEST_SKIP() << "Wine has no WASAPI loopback capture: " << error.what();
    }
    throw;
  }
  // Nothing plays on the null sink: the loopback still runs, with silence.
  platform::AudioBlock block = collect(*stream, 4800);
  EXPECT_GE(block.frames(), 4800u);
}

// A block as the stream handed it over: its capture stamp (from the packets' QPC positions),
// what it reported missing and how many frames it held.
struct Stamped {
  std::optional<double> captured_at;
  std::int64_t missing_before;
  std::int64_t frames;
};

// Frames the file holds once the blocks are placed as the sound recorder places them.
std::int64_t placed_frames(const std::vector<Stamped>& blocks) {
  ravik_core::SoundPlacer placer(*blocks.front().captured_at, 48000);
  for (const Stamped& b : blocks) placer.place(b.captured_at, b.missing_before, b.frames);
  return placer.frames();
}

TEST(WindowsAudio, MicrophonePacketsCarryRisingCaptureStamps) {
  // Two seconds of the real stream: every block carries the capture time of its first packet
  // (its QPC position on the recording clock), later for each block, and none in the future.
  std::unique_ptr<platform::AudioSource> source = platform::find_source("mic", "");
  std::unique_ptr<platform::AudioStream> stream = source->open(48000, 2, 1024);
  std::vector<Stamped> blocks;
  std::int64_t frames = 0;
  ASSERT_TRUE(ravik_test::wait_until([&] {
    if (auto block = stream->read(); block && block->frames() > 0) {
      EXPECT_LE(block->captured_at.value_or(0), ravik_core::clock_now());
      blocks.push_back(
          {block->captured_at, block->missing_before, static_cast<std::int64_t>(block->frames())});
      frames += static_cast<std::int64_t>(block->frames());
    }
    return frames >= 96000;
  }));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_TRUE(blocks[i].captured_at.has_value()) << i;
    if (i > 0) {
      EXPECT_GT(*blocks[i].captured_at, *blocks[i - 1].captured_at) << i;
    }
  }
}

struct ClockCase {
  const char* name;
  double ppm;  // how much faster than the performance counter the device's clock runs
};

class WasapiDeviceClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(WasapiDeviceClock, HalfAnHourOfPacketsKeepsThePerformanceCountersRate) {
  // A loopback device's 10 ms packets for half an hour, stamped with their QPC positions (in
  // the counter's 100 ns units), with two seconds in which nothing played and no packet came:
  // read as the stream reads them (CaptureGaps) and placed as the recorder places them, the
  // file holds 48000 frames for every second of the counter, the silent stretch included.
  const double device_rate = 48000 * (1 + GetParam().ppm * 1e-6);
  const double start_s = 5000.0;
  platform::CaptureGaps gaps(start_s, 48000);
  std::vector<Stamped> blocks;
  double end_s = start_s;
  for (std::int64_t packet = 0; packet * 480 / device_rate < 1800; ++packet) {
    const double at = static_cast<double>(packet * 480) / device_rate;
    if (at >= 600 && at < 602) continue;  // nothing played
    const auto qpc_position = static_cast<std::uint64_t>(std::llround((start_s + at) * 1e7));
    const std::optional<double> stamp = static_cast<double>(qpc_position) / 1e7;
    const std::int64_t missing = gaps.missing_before(stamp, false);
    gaps.taken(stamp, missing, 480);
    blocks.push_back({stamp, missing, 480});
    end_s = *stamp + 480 / device_rate;
  }
  EXPECT_NEAR(static_cast<double>(placed_frames(blocks)), (end_s - start_s) * 48000, 48);
}

INSTANTIATE_TEST_SUITE_P(Table, WasapiDeviceClock,
                         ::testing::Values(ClockCase{"OnTheCounter", 0}, ClockCase{"Fast63ppm", 63},
                                           ClockCase{"Slow63ppm", -63}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wine refuses loopback capture (AUDCLNT_E_WRONG_ENDPOINT_TYPE): the user reads which source,
// what to do in Azerbaijani, and the code for support, not WASAPI's English.
TEST(WindowsAudio, RefusedLoopbackIsToldInAzerbaijaniWithItsCode) {
  if (!under_wine()) GTEST_SKIP() << "Windows records its speaker's loopback";
  ravik_test::TempFolder folder;
  ravik_core::AudioRecorder recorder("system", folder.file("s1.wav"));
  recorder.start();
  ASSERT_TRUE(recorder.join(20));
  EXPECT_EQ(recorder.error(),
            "Səs yazılmadı (Kompüterin səsi): cihaz yazmağa açılmadı — onu tutan proqramı "
            "bağlayıb yenidən yoxlayın. (kod: HRESULT 0x88890003)");
}

}  // namespace
