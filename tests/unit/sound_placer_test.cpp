// Where a stamped source's frames go over long stretches: device clocks that run off the
// recording clock, stamps that wander, sound lost by a starved server and holes the source
// reports, with the arithmetic alone (no files, no waiting).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/sound_placer.h"

namespace {

using ravik_core::SoundPlacer;

constexpr int RATE = 48000;
constexpr double T0 = 1000.0;

// A device delivering blocks of `block` frames at `ppm` off the recording clock for
// `seconds`, its stamps wandering up to `wander_s` either way (a fixed pseudo-random walk).
struct Device {
  double ppm = 0;
  std::int64_t block = 2048;
  double seconds = 1800;
  double wander_s = 0;
};

struct Played {
  std::int64_t delivered = 0;  // frames the device delivered
  double end_s = 0;            // recording-clock time just after the last frame
  std::int64_t changed = 0;    // frames doubled or left out, in all
  double worst_off_s = 0;      // farthest the file's end stood from the true time, after 10 s
};

Played play(const Device& d, SoundPlacer& placer) {
  Played run;
  const double rate = RATE * (1 + d.ppm * 1e-6);
  std::uint32_t seed = 12345;
  while (static_cast<double>(run.delivered) / rate < d.seconds) {
    const double captured = T0 + static_cast<double>(run.delivered) / rate;
    seed = seed * 1664525u + 1013904223u;
    const double wander = d.wander_s * (2.0 * (seed >> 8) / double(1u << 24) - 1.0);
    const SoundPlacer::Fit fit = placer.place(captured + wander, 0, d.block);
    EXPECT_EQ(fit.silence, 0);
    run.changed += std::llabs(fit.change);
    run.delivered += d.block;
    run.end_s = T0 + static_cast<double>(run.delivered) / rate;
    if (run.end_s - T0 > 10) {
      const double off = run.end_s - (T0 + static_cast<double>(placer.frames()) / RATE);
      run.worst_off_s = std::max(run.worst_off_s, std::abs(off));
    }
  }
  return run;
}

struct RateCase {
  const char* name;
  Device device;
  double within_s;  // how far the file's end may stand from the clock
};

class LongStretch : public ::testing::TestWithParam<RateCase> {};

TEST_P(LongStretch, FileKeepsTheRecordingClocksRate) {
  const RateCase& c = GetParam();
  SoundPlacer placer(T0, RATE);
  const Played run = play(c.device, placer);
  // 48000 frames for every second the stamps span, all along, not only at the end.
  EXPECT_NEAR(static_cast<double>(placer.frames()), (run.end_s - T0) * RATE, c.within_s * RATE);
  EXPECT_LE(run.worst_off_s, c.within_s);
  // Frames change only as much as the clocks part: a device on the clock keeps every frame,
  // and wandering stamps change hardly one frame in 100000.
  const double parting = std::abs(c.device.ppm) * 1e-6 * c.device.seconds * RATE;
  const double wandering = c.device.wander_s > 0 ? 1e-5 * c.device.seconds * RATE : 0;
  EXPECT_LE(static_cast<double>(run.changed), parting + wandering + c.within_s * RATE)
      << run.changed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongStretch,
    ::testing::Values(
        // Half an hour of each: 63 ppm off the clock is 113 ms by its end.
        RateCase{"ExactDeviceLosesNoFrame", {0, 2048, 1800, 0}, 1e-9},
        RateCase{
            "ExactDeviceWithWanderingStampsStaysWithinAMillisecond", {0, 2048, 1800, 0.003}, 0.001},
        RateCase{"Fast63ppm", {63, 2048, 1800, 0}, 0.001},
        RateCase{"Slow63ppm", {-63, 2048, 1800, 0}, 0.001},
        RateCase{"Fast63ppmWithWanderingStamps", {63, 2048, 1800, 0.003}, 0.0015},
        RateCase{"WasapiPacketsOfTenMilliseconds", {-63, 480, 1800, 0.0001}, 0.001},
        RateCase{"Fast300ppm", {300, 2048, 600, 0}, 0.0015}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundPlacer, SoundLostByAStarvedServerBecomesSilenceOfItsLength) {
  SoundPlacer placer(T0, RATE);
  placer.place(T0, 0, 4800);
  // The next block was captured 0.3 s after the first ended: 14400 frames were lost.
  const SoundPlacer::Fit fit = placer.place(T0 + 0.1 + 0.3, 0, 4800);
  EXPECT_NEAR(static_cast<double>(fit.silence), 14400, 1);
  EXPECT_EQ(fit.change, 0);
  EXPECT_EQ(placer.frames(), 4800 + fit.silence + 4800);
}

TEST(SoundPlacer, HoleTheSourceReportsIsNotCountedTwice) {
  SoundPlacer placer(T0, RATE);
  placer.place(T0, 0, 4800);
  const SoundPlacer::Fit fit = placer.place(T0 + 0.4, 14400, 4800);
  EXPECT_EQ(fit.silence, 0);
  EXPECT_EQ(fit.change, 0);
  EXPECT_EQ(placer.frames(), 4800 + 14400 + 4800);
}

TEST(SoundPlacer, UnstampedBlocksAreWrittenAsTheyCome) {
  SoundPlacer placer(T0, RATE);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(placer.place(std::nullopt, 0, 4800).change, 0);
  EXPECT_EQ(placer.frames(), 480000);
}

TEST(ChangeFrames, DoublesOrLeavesOutFramesSpreadThroughTheBlock) {
  // Ten stereo frames numbered 0 … 9 on both channels.
  std::vector<float> frames;
  for (int i = 0; i < 10; ++i) frames.insert(frames.end(), {float(i), float(i)});
  std::vector<float> doubled = frames;
  ravik_core::change_frames(doubled, 2, 2);
  EXPECT_EQ(doubled, (std::vector<float>{0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4, 4,
                                         5, 5, 6, 6, 7, 7, 7, 7, 8, 8, 9, 9}));
  std::vector<float> fewer = frames;
  ravik_core::change_frames(fewer, 2, -2);
  EXPECT_EQ(fewer, (std::vector<float>{0, 0, 1, 1, 3, 3, 4, 4, 5, 5, 6, 6, 8, 8, 9, 9}));
}

}  // namespace
