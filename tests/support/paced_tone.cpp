/*
 * Simulates a stereo device tied to the recording clock: the finder makes a source, the source
 * opens a stream, and the stream computes its sine from the number of frames already delivered.
 */
#include "tests/support/paced_tone.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/clock.h"

namespace ravik_test {
namespace {

constexpr double RATE = 48000;

class PacedToneStream : public platform::AudioStream {
 public:
  explicit PacedToneStream(double frequency)
      : frequency_(frequency), opened_(ravik_core::clock_now()) {}

  // Frames due are counted from the opening, so rounding does not add up: 12000 are due at 0.25 s,
  // and a read at 0.5 s hands over 12000 more. A read too early gives an empty block, not nullopt.
  std::optional<platform::AudioBlock> read() override {
    auto due = static_cast<std::int64_t>((ravik_core::clock_now() - opened_) * RATE);
    platform::AudioBlock block{2, {}};
    for (; delivered_ < due; ++delivered_) {
      float sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency_ *
                                                       static_cast<double>(delivered_) / RATE));
      block.samples.push_back(sample);
      block.samples.push_back(sample);
    }
    return block;
  }

 private:
  double frequency_;
  double opened_;
  std::int64_t delivered_ = 0;
};

class PacedToneSource : public platform::AudioSource {
 public:
  explicit PacedToneSource(double frequency) : frequency_(frequency) {}
  std::string name() const override { return "paced tone"; }
  // The requested format is ignored; blocks are stereo at RATE.
  std::unique_ptr<platform::AudioStream> open(int, int, int) override {
    return std::make_unique<PacedToneStream>(frequency_);
  }

 private:
  double frequency_;
};

}  // namespace

ravik_core::SourceFinder paced_tone_finder(double frequency) {
  return [frequency](const std::string&, const std::string&) {
    return std::make_unique<PacedToneSource>(frequency);
  };
}

}  // namespace ravik_test
