#include "core/sound_placer.h"

#include <algorithm>
#include <cmath>

namespace ravik_core {

SoundPlacer::Fit SoundPlacer::place(std::optional<double> captured_at, std::int64_t missing_before,
                                    std::int64_t frames) {
  Fit fit;
  const std::int64_t missing = std::max<std::int64_t>(missing_before, 0);
  if (captured_at) {
    const double reach = t0_ + static_cast<double>(written_ + missing) / rate_;
    const double off_s = *captured_at - reach;
    if (written_ > 0 && off_s > LOST_AFTER_S) {
      // Sound lost: the silence puts the block where its stamp says; the average starts again.
      fit.silence = static_cast<std::int64_t>(off_s * rate_);
      average_s_ = off_s - static_cast<double>(fit.silence) / rate_;
    } else if (stamped_before_) {
      const double weight = std::min(1.0, static_cast<double>(frames) / rate_ / AVERAGED_OVER_S);
      average_s_ += weight * (off_s - average_s_);
    } else {
      average_s_ = off_s;
    }
    stamped_before_ = true;
    // Frames since the last change earn the next ones; a long wait earns no more than a
    // block's worth.
    allowance_ = std::min(allowance_ + frames, std::max(frames, FRAMES_PER_CHANGE));
    const std::int64_t most = std::min(allowance_ / FRAMES_PER_CHANGE, frames);
    if (std::abs(average_s_) > CHANGE_FROM_S) changing_ = true;
    if (std::abs(average_s_) <= CHANGE_UNTIL_S) changing_ = false;
    // The first seconds' average rests on too few stamps to change anything by.
    const bool settled = static_cast<double>(written_) >= AVERAGED_OVER_S * rate_;
    if (changing_ && settled && most > 0) {
      const auto wanted = static_cast<std::int64_t>(std::lround(average_s_ * rate_));
      fit.change = std::clamp(wanted, -most, most);
      allowance_ -= std::llabs(fit.change) * FRAMES_PER_CHANGE;
      average_s_ -= static_cast<double>(fit.change) / rate_;
    }
  }
  written_ += missing + fit.silence + frames + fit.change;
  return fit;
}

void change_frames(std::vector<float>& samples, int channels, std::int64_t change) {
  const auto width = static_cast<std::size_t>(std::max(channels, 1));
  const std::size_t frames = samples.size() / width;
  const auto count = static_cast<std::size_t>(std::llabs(change));
  if (count == 0 || frames == 0) return;
  std::vector<float> out;
  out.reserve(samples.size() + (change > 0 ? count * width : 0));
  // The changed frames sit in the middle of `count` equal stretches of the block.
  std::size_t next = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const bool changed = next < count && i == (2 * next + 1) * frames / (2 * count);
    if (changed) ++next;
    if (changed && change < 0) continue;
    const float* frame = &samples[i * width];
    out.insert(out.end(), frame, frame + width);
    if (changed) out.insert(out.end(), frame, frame + width);
  }
  samples = std::move(out);
}

}  // namespace ravik_core
