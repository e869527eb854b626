#include "platform/capture_gaps.h"

#include <cmath>

namespace platform {

std::int64_t CaptureGaps::missing_before(std::optional<double> captured_at,
                                         bool discontinuity) const {
  if (!captured_at) return 0;
  double gap_s = *captured_at - expected_;
  if (gap_s > JITTER_S || (discontinuity && gap_s > 0)) return std::llround(gap_s * rate_);
  return 0;
}

void CaptureGaps::taken(std::optional<double> captured_at, std::int64_t missing,
                        std::int64_t frames) {
  // The stamps, not a count of frames, say where the next packet belongs, so that a device
  // whose clock runs a little off the recording clock does not add up to a false gap.
  if (captured_at) {
    expected_ = *captured_at + static_cast<double>(frames) / rate_;
  } else {
    expected_ += static_cast<double>(missing + frames) / rate_;
  }
}

}  // namespace platform
