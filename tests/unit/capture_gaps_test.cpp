// What a stamping capture device (WASAPI) left out, read from its packets' capture times: a
// loopback device that sends nothing during silence, an overrun, and jitter that is no gap.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/capture_gaps.h"

namespace {

using platform::CaptureGaps;

struct Packet {
  std::optional<double> captured_at;
  bool discontinuity;
  std::int64_t frames;
  std::int64_t missing;  // expected
};

struct GapCase {
  const char* name;
  std::vector<Packet> packets;
};

class Gaps : public ::testing::TestWithParam<GapCase> {};

// The stream started at 100.0 s; 480 frames are 10 ms at 48000 Hz.
TEST_P(Gaps, MissingFramesFollowTheStamps) {
  CaptureGaps gaps(100.0, 48000);
  int i = 0;
  for (const Packet& p : GetParam().packets) {
    std::int64_t missing = gaps.missing_before(p.captured_at, p.discontinuity);
    EXPECT_EQ(missing, p.missing) << "packet " << i++;
    gaps.taken(p.captured_at, missing, p.frames);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Gaps,
    ::testing::Values(
        GapCase{"SteadyPacketsLoseNothing",
                {{100.000, false, 480, 0}, {100.010, false, 480, 0}, {100.020, false, 480, 0}}},
        GapCase{"JitterOfAFewMillisecondsIsNoGap",
                {{100.004, false, 480, 0}, {100.029, false, 480, 0}, {100.035, false, 480, 0}}},
        GapCase{"LoopbackSilentAtTheStartBeginsWithTheSilence",
                // Nothing played for the first 2 s, so the first packet came then.
                {{102.000, false, 480, 96000}, {102.010, false, 480, 0}}},
        GapCase{"LoopbackSilentInTheMiddleGetsExactlyTheSilence",
                {{100.000, false, 480, 0}, {101.510, false, 480, 72000}, {101.520, false, 480, 0}}},
        GapCase{"OverrunFlaggedCountsEvenWithinTheJitter",
                {{100.000, false, 480, 0}, {100.030, true, 480, 960}}},
        GapCase{"FlagWithoutAGapAddsNothing", {{100.000, false, 480, 0}, {100.005, true, 480, 0}}},
        GapCase{"PacketsWithoutStampsAddNothing",
                {{std::nullopt, false, 480, 0}, {std::nullopt, true, 480, 0}}},
        GapCase{
            "DeviceClockSlightlyFastDoesNotAddUp",
            // 0.1 % fast for an hour would be 3.6 s: each packet is placed by its stamp.
            {{100.000, false, 480, 0}, {100.00999, false, 480, 0}, {100.01998, false, 480, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
