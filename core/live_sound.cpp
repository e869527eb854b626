#include "core/live_sound.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "core/constants.h"
#include "core/wav_file.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

constexpr auto FEED_EVERY = std::chrono::milliseconds(250);
// How far the encoder keeps behind the files: a picture can end this much before its sound
// (a capture starved of processor time takes fewer frames) without the part needing sound
// the encoder already took. At the stop it is encoded in a few milliseconds.
constexpr std::int64_t HOLD_BACK_FRAMES = 2 * SR;
// Frames mixed and sent at a time.
constexpr std::int64_t CHUNK_FRAMES = SR / 4;
constexpr double ENCODER_END_WAIT_S = 600;
constexpr std::int64_t BYTES_PER_FRAME = 4;

// Adds `count` frames of a WAV file, from its frame `from`, into `mix` (left and right
// interleaved); what the file does not hold counts as silence.
void add_frames(std::ifstream& file, std::int64_t from, std::int64_t count,
                std::vector<std::int32_t>& mix) {
  if (count <= 0) return;
  std::vector<char> bytes(static_cast<std::size_t>(count * BYTES_PER_FRAME));
  file.clear();
  file.seekg(static_cast<std::streamoff>(WavFile::HEADER_BYTES + from * BYTES_PER_FRAME));
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::size_t got =
      file ? bytes.size() : static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
  for (std::size_t i = 0; i + 1 < got; i += 2) {
    auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    mix[i / 2] += sample;
  }
}

}  // namespace

LiveSound::LiveSound(std::string ff, std::string out_aac, std::vector<const AudioRecorder*> sources,
                     SoundStart sound_start, Placement placement)
    : ff_(std::move(ff)),
      out_aac_(std::move(out_aac)),
      sound_start_(std::move(sound_start)),
      placement_(std::move(placement)) {
  for (const AudioRecorder* recorder : sources) sources_.push_back(Source{recorder, 0, {}});
  thread_ = std::thread([this] { work(); });
}

LiveSound::~LiveSound() {
  cancel();
}

void LiveSound::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  std::lock_guard join_lock(join_mutex_);
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  thread_.join();
  // Windows deletes no file that is open: the segment's sound files must be free for the
  // temporary folder to go.
  sources_.clear();
}

std::optional<std::int64_t> LiveSound::finish(const std::vector<AudioPart>& audios, Timeline before,
                                              SoundPlan plan) {
  std::unique_lock lock(mutex_);
  // The file went to the first caller.
  if (ending_) return std::nullopt;
  ending_ = Ending{audios, before, plan};
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_; });
  return frames_;
}

void LiveSound::work() {
  std::optional<std::int64_t> frames;
  try {
    for (;;) {
      std::optional<Ending> ending;
      {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, FEED_EVERY, [&] { return cancelled_ || ending_.has_value(); });
        if (cancelled_) break;
        ending = ending_;
      }
      if (!encoder_ && !try_begin()) {
        if (ending) break;  // never began: the part's sound is made from the files
        continue;
      }
      if (ending) {
        frames = complete(*ending);
        break;
      }
      if (!send_until(ready_now())) break;
      // Counted as they come, so that the end counts only the last ones.
      output_.read_on(false);
    }
  } catch (...) {
    frames.reset();
  }
  if (encoder_) end_encoder(true);
  {
    std::lock_guard lock(mutex_);
    frames_ = frames;
    done_ = true;
  }
  changed_.notify_all();
}

bool LiveSound::try_begin() {
  std::optional<Timeline> before = placement_();
  if (!before) return false;
  std::optional<double> start = sound_start_();
  if (!start) return false;
  const std::int64_t skip = plan_sound(*before, before->sound).skip;
  std::vector<Source> taking;
  for (const Source& source : sources_) {
    const AudioRecorder& recorder = *source.recorder;
    std::optional<double> t0 = recorder.t0();
    // A source that never opened takes no part; one whose first sound has not come yet may
    // still move its first stamp.
    if (!t0 && !recorder.error().empty()) continue;
    if (!t0 || recorder.frames() == 0) return false;
    Source taken{&recorder, first_sound_sample(AudioPart{recorder.path(), *start - *t0}, skip), {}};
    taken.file.open(platform::stream_path(recorder.path()), std::ios::binary);
    if (!taken.file) return false;
    taking.push_back(std::move(taken));
  }
  if (taking.empty()) return false;
  sources_ = std::move(taking);
  platform::ChildOptions options;
  options.stdin_mode = platform::StdStream::pipe;
  options.windows_creation_flags = NO_WINDOW;
  encoder_.emplace(platform::ChildProcess::start(sound_encoder_cmd(ff_, out_aac_), options));
  began_before_ = *before;
  skip_ = skip;
  lead_ = std::max<std::int64_t>(0, -skip);
  written_ = 0;
  return encoder_->stdin_pipe().write_all(wav_stream_header(static_cast<int>(SR)));
}

std::int64_t LiveSound::ready_now() const {
  std::int64_t ready = std::numeric_limits<std::int64_t>::max();
  for (const Source& source : sources_)
    ready = std::min(ready, source.recorder->frames() - source.first);
  return std::max<std::int64_t>(0, lead_ + ready - HOLD_BACK_FRAMES);
}

bool LiveSound::send_until(std::int64_t until) {
  while (written_ < until) {
    const std::int64_t count = std::min(CHUNK_FRAMES, until - written_);
    std::vector<std::int32_t> mix(static_cast<std::size_t>(2 * count), 0);
    // The first output frames may be silence ahead of the files' sound.
    const std::int64_t silent = std::clamp<std::int64_t>(lead_ - written_, 0, count);
    for (Source& source : sources_) {
      std::vector<std::int32_t> part(static_cast<std::size_t>(2 * (count - silent)), 0);
      add_frames(source.file, source.first + written_ + silent - lead_, count - silent, part);
      for (std::size_t i = 0; i < part.size(); ++i)
        mix[2 * static_cast<std::size_t>(silent) + i] += part[i];
    }
    std::string bytes(mix.size() * 2, '\0');
    for (std::size_t i = 0; i < mix.size(); ++i) {
      const auto sample = static_cast<std::uint16_t>(
          static_cast<std::int16_t>(std::clamp<std::int32_t>(mix[i], -32768, 32767)));
      bytes[2 * i] = static_cast<char>(sample & 0xff);
      bytes[2 * i + 1] = static_cast<char>(sample >> 8);
    }
    if (!encoder_->stdin_pipe().write_all(bytes)) return false;
    written_ += count;
    sent_frames_ = written_;
  }
  return true;
}

bool LiveSound::same_sources(const std::vector<AudioPart>& audios, std::int64_t skip) const {
  if (audios.size() != sources_.size()) return false;
  for (std::size_t i = 0; i < audios.size(); ++i) {
    if (audios[i].wav != sources_[i].recorder->path()) return false;
    if (first_sound_sample(audios[i], skip) != sources_[i].first) return false;
  }
  return true;
}

std::optional<std::int64_t> LiveSound::complete(const Ending& ending) {
  if (!(ending.before == began_before_) || ending.plan.skip != skip_ ||
      !same_sources(ending.audios, skip_) || written_ > ending.plan.length)
    return std::nullopt;
  if (!send_until(ending.plan.length)) return std::nullopt;
  encoder_->stdin_pipe().close();
  std::optional<int> status = encoder_->wait_for(ENCODER_END_WAIT_S);
  if (status != 0) return std::nullopt;
  encoder_.reset();
  output_.read_on(true);
  return static_cast<std::int64_t>(output_.sound().frames.size());
}

void LiveSound::end_encoder(bool kill) {
  if (!encoder_) return;
  if (kill) encoder_->kill();
  encoder_->wait();
  encoder_.reset();
}

}  // namespace ravik_core
