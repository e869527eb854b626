// Where a capture device's packets fall on the recording clock, and so what it left out: a
// device that stamps each packet with the moment its first frame was captured (WASAPI's QPC
// position) shows a gap as a packet stamped later than the previous one ended. A loopback
// device that sends nothing while nothing plays leaves such gaps, and so does an overrun,
// which the device also flags as a discontinuity.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class CaptureGaps {
 public:
  // Stamps closer than this to where the previous packet ended are the device's jitter, not a
  // gap: a few of the audio engine's 10 ms periods.
  static constexpr double JITTER_S = 0.03;

  // `started` is the clock reading at which the stream started capturing.
  CaptureGaps(double started, int sample_rate) : expected_(started), rate_(sample_rate) {}

  // Frames missing before a packet whose first frame was captured at `captured_at` (none when
  // the device could not say); `discontinuity` is the device's flag that it lost data before
  // this packet.
  std::int64_t missing_before(std::optional<double> captured_at, bool discontinuity) const;
  // The packet was taken, with `missing` frames of silence before its `frames` frames.
  void taken(std::optional<double> captured_at, std::int64_t missing, std::int64_t frames);

 private:
  double expected_;  // when the frame after the last packet was captured
  int rate_;
};

}  // namespace platform
