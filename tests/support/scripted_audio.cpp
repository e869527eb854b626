/*
 * Plays a fixed list of steps as if it were a sound device: finder, source and stream only pass
 * the shared Script along, and Script::next decides what each read gives. The position belongs to
 * the Script, so a stream opened later goes on where the last one stopped. A mutex guards the
 * progress, which the test may query while the recorder's thread reads.
 */
#include "tests/support/scripted_audio.h"

#include "core/clock.h"

namespace ravik_test {
namespace {

class ScriptedStream : public platform::AudioStream {
 public:
  explicit ScriptedStream(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  std::optional<platform::AudioBlock> read() override { return script_->next(); }

 private:
  std::shared_ptr<Script> script_;
};

class ScriptedSource : public platform::AudioSource {
 public:
  explicit ScriptedSource(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  std::string name() const override { return "scripted"; }
  std::unique_ptr<platform::AudioStream> open(int, int, int) override {
    // Throws a copy, so each further open fails the same way.
    if (script_->open_failure()) throw *script_->open_failure();
    return std::make_unique<ScriptedStream>(script_);
  }

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace

std::optional<platform::AudioBlock> Script::next() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    ++reads_;
    hook = hook_;
  }
  // Runs without the lock, because the hook may call reads() or stamps(), which take the same
  // mutex. The current read is already counted.
  if (hook) hook();
  std::lock_guard lock(mutex_);
  // Only an expired empty_for step loops; the same read then gets the next step's result.
  while (at_ < steps_.size()) {
    const ScriptStep& step = steps_[at_];
    switch (step.kind) {
      case ScriptStep::Kind::block: {
        ++at_;
        platform::AudioBlock block = step.block;
        if (step.captured_ago_s) {
          block.captured_at = ravik_core::clock_now() - *step.captured_ago_s;
          stamps_.push_back(*block.captured_at);
        }
        return block;
      }
      case ScriptStep::Kind::steady: {
        const double now = ravik_core::clock_now();
        if (!step_started_) step_started_ = now;
        platform::AudioBlock block = step.block;
        // Stamps follow the block count, not the time of the read: 480 frames at 48000 per second
        // give 0, 0.01 and 0.02 s after the first read.
        block.captured_at = *step_started_ + static_cast<double>(step_blocks_) *
                                                 static_cast<double>(block.frames()) /
                                                 step.frames_per_s;
        stamps_.push_back(*block.captured_at);
        // After the last block the start and count are cleared for the next timed step.
        if (++step_blocks_ == step.blocks) {
          step_started_.reset();
          step_blocks_ = 0;
          ++at_;
        }
        return block;
      }
      case ScriptStep::Kind::nothing:
        ++at_;
        return std::nullopt;
      case ScriptStep::Kind::fail:
        // Moves on before throwing, so the next read continues after the failure.
        ++at_;
        throw platform::AudioError(step.text);
      case ScriptStep::Kind::empty_for: {
        double now = ravik_core::clock_now();
        if (!step_started_) step_started_ = now;
        // The time runs from the first read that reaches this step, not from the script's start.
        if (now - *step_started_ < step.seconds) return platform::AudioBlock{2, {}};
        step_started_.reset();
        ++at_;
        break;
      }
    }
  }
  return platform::AudioBlock{2, {}};
}

int Script::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::vector<double> Script::stamps() const {
  std::lock_guard lock(mutex_);
  return stamps_;
}

// True once the last step is used up; a closing empty_for needs a read after its time has passed.
bool Script::finished() const {
  std::lock_guard lock(mutex_);
  return at_ >= steps_.size();
}

ravik_core::SourceFinder scripted_finder(std::shared_ptr<Script> script) {
  return [script](const std::string&, const std::string&) {
    return std::make_unique<ScriptedSource>(script);
  };
}

ravik_core::SourceFinder failing_finder(std::string text) {
  // The return type is spelled out because a body that only throws would be deduced as void.
  return [text](const std::string&, const std::string&) -> std::unique_ptr<platform::AudioSource> {
    throw platform::AudioError(text);
  };
}

}  // namespace ravik_test
