// A sound device for tests that plays back a script: blocks, empty reads for a while, reads
// that give nothing at all, and failures, in the order set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/audio.h"
#include "platform/audio_source.h"

namespace ravik_test {

struct ScriptStep {
  enum class Kind { block, empty_for, nothing, fail, steady };
  Kind kind;
  platform::AudioBlock block;  // block
  double seconds = 0;          // empty_for: empty reads until this long after the step began
  std::string text;            // fail
  std::optional<double> captured_ago_s;  // block: stamped with a capture time this long ago
  // steady: `blocks` blocks of `block.frames()` frames each, one per read, stamped as captured
  // by a device that delivers `frames_per_s` frames per second of the recording clock, from
  // the moment the first of them is read.
  std::int64_t blocks = 0;
  double frames_per_s = 0;

  static ScriptStep frames(int channels, std::vector<float> samples) {
    return {Kind::block, {channels, std::move(samples)}, 0, {}, {}};
  }
  // A stereo block of n frames, every sample equal to value.
  static ScriptStep constant(std::size_t n, float value) {
    return frames(2, std::vector<float>(2 * n, value));
  }
  // A block with no samples: the device says it left out n frames here.
  static ScriptStep missing(std::int64_t n) {
    ScriptStep step{Kind::block, {2, {}}, 0, {}, {}};
    step.block.missing_before = n;
    return step;
  }
  // The same block, stamped as captured `seconds` before the moment it is read.
  ScriptStep captured_ago(double seconds) const {
    ScriptStep step = *this;
    step.captured_ago_s = seconds;
    return step;
  }
  // A device at an exact rate, however fast the reads come.
  static ScriptStep steady(std::int64_t blocks, std::size_t frames, double frames_per_s) {
    ScriptStep step = constant(frames, 0.25f);
    step.kind = Kind::steady;
    step.blocks = blocks;
    step.frames_per_s = frames_per_s;
    return step;
  }
  static ScriptStep empty_for(double seconds) { return {Kind::empty_for, {}, seconds, {}, {}}; }
  static ScriptStep nothing() { return {Kind::nothing, {}, 0, {}, {}}; }
  static ScriptStep fail(std::string text) { return {Kind::fail, {}, 0, std::move(text), {}}; }
};

// The script and what happened while it ran, shared between a test and its recorder's thread.
class Script {
 public:
  explicit Script(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}

  // Opening the stream fails with this text (of this kind, with this code) when it is set.
  void fail_open(std::string text,
                 platform::AudioError::Kind kind = platform::AudioError::Kind::other,
                 std::string code = "") {
    open_failure_ = platform::AudioError(text, kind, std::move(code));
  }
  // Called at the start of every read (on the recorder's thread).
  void before_each_read(std::function<void()> hook) { hook_ = std::move(hook); }

  // The next read's result; empty blocks once the script has run out.
  std::optional<platform::AudioBlock> next();
  const std::optional<platform::AudioError>& open_failure() const { return open_failure_; }
  int reads() const;
  bool finished() const;
  // The capture times handed out with stamped blocks, in order.
  std::vector<double> stamps() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ScriptStep> steps_;
  std::size_t at_ = 0;
  std::optional<double> step_started_;
  std::int64_t step_blocks_ = 0;  // blocks of the steady step handed out
  int reads_ = 0;
  std::vector<double> stamps_;
  std::optional<platform::AudioError> open_failure_;
  std::function<void()> hook_;
};

// A finder that hands out a device playing the script, whatever kind is asked for.
ravik_core::SourceFinder scripted_finder(std::shared_ptr<Script> script);

// A finder that finds nothing and fails with text.
ravik_core::SourceFinder failing_finder(std::string text);

}  // namespace ravik_test
