#include "core/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/constants.h"
#include "core/wav_file.h"

namespace ravik_core {
namespace {

constexpr int BLOCK_FRAMES = 1024;
// An empty read that finds the file this many frames behind the clock writes silence.
constexpr std::int64_t MAX_LAG_FRAMES = SR / 10;
constexpr auto EMPTY_READ_PAUSE = std::chrono::milliseconds(10);

// One sample as a 16-bit integer: clamped to −1 … 1, scaled by 32767, fraction dropped.
std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  double clamped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
  return static_cast<std::int16_t>(clamped * 32767.0);
}

// Left and right sample of every frame: one channel is doubled, of more the first two taken.
std::vector<std::int16_t> to_stereo_pcm16(const platform::AudioBlock& block) {
  std::size_t channels = static_cast<std::size_t>(std::max(block.channels, 1));
  std::size_t frames = block.samples.size() / channels;
  std::vector<std::int16_t> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* frame = &block.samples[i * channels];
    out[2 * i] = to_pcm16(frame[0]);
    out[2 * i + 1] = to_pcm16(channels >= 2 ? frame[1] : frame[0]);
  }
  return out;
}

// Frames the clock has advanced since t0, minus those already in the file.
std::int64_t lag_frames(double t0, std::int64_t frames) {
  return static_cast<std::int64_t>((clock_now() - t0) * SR) - frames;
}

}  // namespace

// What the recording thread and its owner share; the thread holds it alive on its own, so
// the owner may go away while the thread is still closing its file.
struct AudioRecorder::Shared {
  Shared(std::string kind, std::string path, std::string mic_name, SourceFinder find_source)
      : kind(std::move(kind)),
        path(std::move(path)),
        mic_name(std::move(mic_name)),
        find_source(std::move(find_source)) {}

  const std::string kind;
  const std::string path;
  const std::string mic_name;
  const SourceFinder find_source;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  bool done = false;
  std::optional<double> t0;
  std::string error;
  std::atomic<std::int64_t> frames{0};

  bool stop_requested() const {
    std::lock_guard lock(mutex);
    return stop;
  }
  // Waits a moment before the next read, ending early when stop is asked.
  void pause_after_empty_read() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, EMPTY_READ_PAUSE, [&] { return stop; });
  }
  void set_error(std::string text) {
    std::lock_guard lock(mutex);
    if (error.empty()) error = std::move(text);
  }
  void set_t0(double now) {
    std::lock_guard lock(mutex);
    t0 = now;
  }
  void finish() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    changed.notify_all();
  }
};

AudioRecorder::AudioRecorder(std::string kind, std::string path, std::string mic_name,
                             SourceFinder find_source)
    : shared_(std::make_shared<Shared>(std::move(kind), std::move(path), std::move(mic_name),
                                       std::move(find_source))) {}

AudioRecorder::~AudioRecorder() {
  if (!thread_.joinable()) return;
  stop();
  if (join(0)) return;
  thread_.detach();
}

void AudioRecorder::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread(run, shared_);
}

void AudioRecorder::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->changed.notify_all();
}

bool AudioRecorder::join(double timeout_s) {
  std::lock_guard join_lock(join_mutex_);
  if (!thread_.joinable()) return true;
  {
    std::unique_lock lock(shared_->mutex);
    auto timeout = std::chrono::duration<double>(std::max(timeout_s, 0.0));
    if (!shared_->changed.wait_for(lock, timeout, [&] { return shared_->done; })) return false;
  }
  thread_.join();
  return true;
}

const std::string& AudioRecorder::kind() const {
  return shared_->kind;
}
const std::string& AudioRecorder::path() const {
  return shared_->path;
}
const std::string& AudioRecorder::mic_name() const {
  return shared_->mic_name;
}

std::optional<double> AudioRecorder::t0() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->t0;
}

std::int64_t AudioRecorder::frames() const {
  return shared_->frames.load();
}

std::string AudioRecorder::error() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->error;
}

// The thread body: find the device, record, and never let an exception out.
void AudioRecorder::run(const std::shared_ptr<Shared>& shared) {
  try {
    std::unique_ptr<platform::AudioSource> source;
    try {
      source = shared->find_source(shared->kind, shared->mic_name);
      if (!source) throw std::runtime_error("no device");
    } catch (const std::exception& e) {
      shared->set_error(std::string("Səs mənbəyi tapılmadı: ") + e.what());
    }
    if (source) record(*shared, *source);
  } catch (...) {
    shared->set_error("Səs yazılmadı: unexpected failure");
  }
  shared->finish();
}

// Creates the file, reads the stream until stop and fills the tail up to the clock.
void AudioRecorder::record(Shared& shared, platform::AudioSource& source) {
  std::optional<WavFile> wav;
  try {
    wav.emplace(shared.path, SR);
  } catch (const std::exception& e) {
    shared.set_error(e.what());
    return;
  }
  std::optional<double> t0;
  std::int64_t frames = 0;
  try {
    std::unique_ptr<platform::AudioStream> stream = source.open(SR, 2, BLOCK_FRAMES);
    t0 = clock_now();
    shared.set_t0(*t0);
    while (!shared.stop_requested()) {
      std::optional<platform::AudioBlock> block = stream->read();
      if (!block || block->samples.empty()) {
        std::int64_t lag = lag_frames(*t0, frames);
        if (lag > MAX_LAG_FRAMES) {
          wav->write_silence(static_cast<std::uint64_t>(lag));
          frames += lag;
          shared.frames = frames;
        }
        shared.pause_after_empty_read();
        continue;
      }
      std::vector<std::int16_t> samples = to_stereo_pcm16(*block);
      wav->write(samples);
      frames += static_cast<std::int64_t>(samples.size() / 2);
      shared.frames = frames;
    }
  } catch (const std::exception& e) {
    shared.set_error(std::string("Səs yazılmadı: ") + e.what());
  }
  // The tail up to the clock is silence; a failure here leaves the file as the last write did.
  try {
    if (t0) {
      std::int64_t lag = lag_frames(*t0, frames);
      if (lag > 0) wav->write_silence(static_cast<std::uint64_t>(lag));
    }
    wav->close();
  } catch (const std::exception&) {
  }
}

bool audio_available() {
  try {
    return platform::audio_library_loads();
  } catch (...) {
    return false;
  }
}

std::vector<std::string> microphones() {
  try {
    return platform::microphone_names();
  } catch (...) {
    return {};
  }
}

}  // namespace ravik_core
