#include "core/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/clock.h"
#include "core/constants.h"
#include "core/ffmpeg_failure.h"
#include "core/sound_placer.h"
#include "core/wav_file.h"

namespace ravik_core {
namespace {

// The device's unit of delivery: PulseAudio's fragment, an eighth of WASAPI's buffer (0.34 s,
// several times the pause below, so that a reader late on a busy machine loses nothing).
constexpr int BLOCK_FRAMES = 2048;
// How long the loop waits after a read that brought nothing, unless stop comes first. Every
// block carries its capture time, so reading seldom costs nothing in timing, while each wake-up
// costs CPU: a read takes all that has arrived since the last.
constexpr auto EMPTY_READ_PAUSE = std::chrono::milliseconds(50);
// After stop, how long the loop still waits for sound that was captured before the stop but
// is still on its way, from a source that stamps its sound with capture times: this long
// beyond the longest the source has held its sound back, but never more than the limit (the
// recorder's owner waits five seconds for the thread). A source behind a busy or bursty sound
// server delivers its sound a second or more after capturing it.
constexpr double LATE_SOUND_WAIT_S = 0.3;
constexpr double LATE_SOUND_LIMIT_S = 3.0;
constexpr auto LATE_SOUND_PAUSE = std::chrono::milliseconds(5);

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

// Frames the clock advanced from t0 to `until`, minus those already in the file.
std::int64_t lag_frames(double t0, double until, std::int64_t frames) {
  return static_cast<std::int64_t>((until - t0) * SR) - frames;
}

bool holds_nothing(const std::optional<platform::AudioBlock>& block) {
  return !block || (block->samples.empty() && block->missing_before <= 0);
}

// The heads of a source's warning: it could not be found, or its sound could not be recorded.
const std::string NOT_FOUND = "Səs mənbəyi tapılmadı";
const std::string NOT_RECORDED = "Səs yazılmadı";

// The source as the main window names its switch.
std::string source_label(const std::string& kind) {
  return kind == "system" ? "Kompüterin səsi" : "Mikrofon";
}

// What the sound system's failure means for the user, with its code for support.
std::string sound_system_reason(const platform::AudioError& error) {
  using Kind = platform::AudioError::Kind;
  std::string words;
  switch (error.kind()) {
    case Kind::no_sound_system:
      words = "səs xidməti cavab vermir — kompüteri yenidən başladın.";
      break;
    case Kind::no_device:
      words = "kompüterdə belə cihaz yoxdur və ya söndürülüb.";
      break;
    case Kind::device_refused:
      words = "cihaz yazmağa açılmadı — onu tutan proqramı bağlayıb yenidən yoxlayın.";
      break;
    case Kind::device_lost:
      words = "cihaz ayrıldı və ya səs xidməti dayandı — səsin qalanı yazılmadı.";
      break;
    case Kind::other:
      words = "səs sistemi xəta verdi.";
      break;
  }
  return words + " (kod: " + error.code() + ")";
}

// The same for a failure of the WAV file: a full disk in the program's words, else the system's
// reason ("cannot write …/s1.wav: Permission denied" gives "Permission denied") as the code.
std::string file_reason(const std::exception& error) {
  const std::string text = error.what();
  if (says_disk_full(text)) return std::string(DISK_FULL);
  const std::size_t colon = text.rfind(": ");
  return "səs faylına yazmaq olmur. (kod: " +
         (colon == std::string::npos ? text : text.substr(colon + 2)) + ")";
}

std::string reason_of(const std::exception& error) {
  if (const auto* audio = dynamic_cast<const platform::AudioError*>(&error))
    return sound_system_reason(*audio);
  return file_reason(error);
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
  std::optional<double> stop_at;  // clock reading when stop was first asked
  bool done = false;
  std::optional<double> t0;
  // The first failure: its head (NOT_FOUND or NOT_RECORDED) and its reason; empty: none.
  std::string failure_head;
  std::string failure_reason;
  std::atomic<std::int64_t> frames{0};

  bool stop_requested() const {
    std::lock_guard lock(mutex);
    return stop;
  }
  std::optional<double> stopped_at() const {
    std::lock_guard lock(mutex);
    return stop_at;
  }
  // Waits a moment before the next read, ending early when stop is asked.
  void pause_after_empty_read() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, EMPTY_READ_PAUSE, [&] { return stop; });
  }
  void set_error(const std::string& head, std::string reason) {
    std::lock_guard lock(mutex);
    if (!failure_head.empty()) return;
    failure_head = head;
    failure_reason = std::move(reason);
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
    if (!shared_->stop_at) shared_->stop_at = clock_now();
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
  if (shared_->failure_head.empty()) return "";
  return shared_->failure_head + " (" + source_label(shared_->kind) +
         "): " + shared_->failure_reason;
}

std::vector<std::string> sound_warnings(
    const std::vector<std::unique_ptr<AudioRecorder>>& recorders) {
  struct Warning {
    std::string head, reason, sources;
  };
  std::vector<Warning> warnings;
  for (const auto& recorder : recorders) {
    std::string head, reason;
    {
      std::lock_guard lock(recorder->shared_->mutex);
      head = recorder->shared_->failure_head;
      reason = recorder->shared_->failure_reason;
    }
    if (head.empty()) continue;
    const std::string label = source_label(recorder->kind());
    auto same = std::find_if(warnings.begin(), warnings.end(), [&](const Warning& w) {
      return w.head == head && w.reason == reason;
    });
    if (same == warnings.end()) {
      warnings.push_back({head, reason, label});
    } else {
      same->sources += ", " + label;
    }
  }
  std::vector<std::string> texts;
  for (const Warning& w : warnings) texts.push_back(w.head + " (" + w.sources + "): " + w.reason);
  return texts;
}

// The thread body: find the device, record, and never let an exception out.
void AudioRecorder::run(const std::shared_ptr<Shared>& shared) {
  try {
    std::unique_ptr<platform::AudioSource> source;
    try {
      source = shared->find_source(shared->kind, shared->mic_name);
      if (!source) throw platform::AudioError("no device", platform::AudioError::Kind::no_device);
    } catch (const std::exception& e) {
      shared->set_error(NOT_FOUND, reason_of(e));
    }
    if (source) record(*shared, *source);
  } catch (...) {
    shared->set_error(NOT_RECORDED, "gözlənilməz xəta baş verdi.");
  }
  shared->finish();
}

// The WAV file and how far it reaches: frame n of it stands for t0 + n / SR.
class AudioRecorder::Track {
 public:
  Track(Shared& shared, WavFile& wav, double opened) : shared_(shared), wav_(wav), t0_(opened) {
    shared_.set_t0(opened);
  }

  // Writes the silence the source says it left out or its stamps show lost, then the
  // samples, kept on their stamps (sound_placer.h). The first block that brings anything fixes
  // t0: the moment its first frame was captured, when the source tells.
  void add(const platform::AudioBlock& block) {
    if (!placer_) {
      if (block.captured_at) {
        t0_ = *block.captured_at - static_cast<double>(block.missing_before) / SR;
        shared_.set_t0(t0_);
      }
      placer_.emplace(t0_, SR);
    }
    if (block.captured_at) {
      stamped_ = true;
      longest_delay_ = std::max(longest_delay_, clock_now() - *block.captured_at);
    }
    const std::int64_t frames = static_cast<std::int64_t>(block.frames());
    const SoundPlacer::Fit fit = placer_->place(block.captured_at, block.missing_before, frames);
    std::int64_t missing = std::max<std::int64_t>(block.missing_before, 0) + fit.silence;
    if (missing > 0) {
      wav_.write_silence(static_cast<std::uint64_t>(missing));
      count(missing);
    }
    if (block.samples.empty()) return;
    std::vector<std::int16_t> samples;
    if (fit.change == 0) {
      samples = to_stereo_pcm16(block);
    } else {
      platform::AudioBlock kept = block;
      change_frames(kept.samples, kept.channels, fit.change);
      samples = to_stereo_pcm16(kept);
    }
    wav_.write(samples);
    count(static_cast<std::int64_t>(samples.size() / 2));
  }

  double t0() const { return t0_; }
  std::int64_t frames() const { return frames_; }
  // Whether the file holds the sound up to `moment`.
  bool reaches(double moment) const { return t0_ + static_cast<double>(frames_) / SR >= moment; }
  // Whether the source stamps its sound, so that the file's reach can be trusted.
  bool stamped() const { return stamped_; }
  // The longest a stamped block's first frame took from its capture to this recorder.
  double longest_delay() const { return longest_delay_; }

 private:
  void count(std::int64_t n) {
    frames_ += n;
    shared_.frames = frames_;
  }

  Shared& shared_;
  WavFile& wav_;
  double t0_;
  std::optional<SoundPlacer> placer_;
  bool stamped_ = false;
  double longest_delay_ = 0;
  std::int64_t frames_ = 0;
};

// Creates the file, reads the stream until stop and fills the tail up to the moment of the
// stop. Nothing is filled on the clock's word alone: a read that comes back empty on a busy
// machine is sound still on its way, not sound lost.
void AudioRecorder::record(Shared& shared, platform::AudioSource& source) {
  std::optional<WavFile> wav;
  try {
    wav.emplace(shared.path, SR);
  } catch (const std::exception& e) {
    shared.set_error(NOT_RECORDED, file_reason(e));
    return;
  }
  std::optional<Track> track;
  try {
    std::unique_ptr<platform::AudioStream> stream = source.open(SR, 2, BLOCK_FRAMES);
    track.emplace(shared, *wav, clock_now());
    while (!shared.stop_requested()) {
      std::optional<platform::AudioBlock> block = stream->read();
      if (holds_nothing(block)) {
        shared.pause_after_empty_read();
        continue;
      }
      track->add(*block);
    }
    take_late_sound(shared, *stream, *track);
  } catch (const std::exception& e) {
    shared.set_error(NOT_RECORDED, reason_of(e));
  }
  // The tail up to the stop is silence; a failure here leaves the file as the last write did.
  try {
    if (track) {
      double until = shared.stopped_at().value_or(clock_now());
      std::int64_t lag = lag_frames(track->t0(), until, track->frames());
      if (lag > 0) wav->write_silence(static_cast<std::uint64_t>(lag));
    }
    wav->close();
  } catch (const std::exception&) {
  }
}

// Sound captured before the stop that has not arrived yet: read until the file reaches the
// stop, when the source stamps its sound, for as long as the source has been seen to hold its
// sound back (a server that delivers in bursts); otherwise what has arrived.
void AudioRecorder::take_late_sound(Shared& shared, platform::AudioStream& stream, Track& track) {
  const double stop_at = shared.stopped_at().value_or(clock_now());
  double give_up = clock_now() + LATE_SOUND_WAIT_S;
  while (!track.reaches(stop_at)) {
    // Sound captured at the stop arrives by the stop plus the source's longest delay so far.
    const double wait_s = std::min(track.longest_delay() + LATE_SOUND_WAIT_S, LATE_SOUND_LIMIT_S);
    give_up = std::max(give_up, stop_at + wait_s);
    std::optional<platform::AudioBlock> block = stream.read();
    if (!holds_nothing(block)) {
      track.add(*block);
      continue;
    }
    if (!track.stamped() || clock_now() >= give_up) return;
    std::this_thread::sleep_for(LATE_SOUND_PAUSE);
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
