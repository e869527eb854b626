#include "core/live_join.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/byte_reader.h"
#include "core/h264_config.h"
#include "core/mp4_join.h"
#include "core/mp4_writer.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

constexpr auto STEP = std::chrono::milliseconds(500);
constexpr std::uint64_t NS_PER_HALF_SECOND = 500000000;
constexpr std::uint64_t LIMIT_32 = 0xFFFFFFFFu;
constexpr std::size_t PICTURE = 0;
constexpr std::size_t SOUND = 1;
// The movie's boxes apart from its tables, with room to spare.
constexpr std::uint64_t MOVIE_FRAME_BYTES = 8192;
// A table entry for every sample (its size), every key frame, every run of equal durations,
// and every chunk (its offset in 64 bits, and at most one entry of the chunk table).
constexpr std::uint64_t SAMPLE_BYTES = 4;
constexpr std::uint64_t KEY_BYTES = 4;
constexpr std::uint64_t RUN_BYTES = 8;
constexpr std::uint64_t CHUNK_BYTES = 8 + 12;

const std::string GROWING_STEM = "f";

// Copies samples from their recorded file into the growing video, with `sets` put in where a
// sample asks for them.
class SampleCopier {
 public:
  SampleCopier(const std::string& source, GrowingMp4& file, const std::string& sets)
      : source_(source), file_(file), sets_(sets) {
    if (!source_.ok()) throw std::runtime_error("a recorded file cannot be read");
  }
  void copy(const Sample& s) {
    bytes_.resize(s.size);
    if (!source_.read(s.at, bytes_.data(), s.size))
      throw std::runtime_error("a recorded file cannot be read");
    put_sample(s, bytes_.data(), sets_,
               [this](const char* data, std::size_t count) { file_.append(data, count); });
  }

 private:
  ByteReader source_;
  GrowingMp4& file_;
  const std::string& sets_;
  std::vector<char> bytes_;
};

}  // namespace

LiveJoin::LiveJoin(const std::string& tmp, std::uint64_t first_room)
    : file_(std::make_unique<GrowingMp4>(tmp, GROWING_STEM, first_room)),
      thread_([this] { work(); }) {}

LiveJoin::~LiveJoin() {
  halt();
}

void LiveJoin::halt() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LiveJoin::add_segment(const std::string& video, const std::string& sound) {
  std::lock_guard lock(mutex_);
  auto entry = std::make_unique<Entry>(Entry{SegmentScanner(video), std::nullopt});
  if (!sound.empty()) entry->sound.emplace(sound);
  entries_.push_back(std::move(entry));
}

LiveJoin::Entry* LiveJoin::find(const std::string& video) {
  for (const auto& entry : entries_) {
    if (entry->picture.path() == video) return entry.get();
  }
  return nullptr;
}

void LiveJoin::video_closed(const std::string& video) {
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(video)) entry->video_closed = true;
}

void LiveJoin::sound_closed(const std::string& sound) {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->sound && entry->sound->path() == sound) entry->sound_closed = true;
  }
}

void LiveJoin::drop_segment(const std::string& video) {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || entries_.back()->picture.path() != video) return;
  const Entry& entry = *entries_.back();
  // Frames already in the growing file cannot be taken out of it again.
  if (entry.pictures_written > 0 || entry.sounds_written > 0) {
    broken_ = "a segment was taken back after its frames were written";
    return;
  }
  entries_.pop_back();
}

void LiveJoin::work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, STEP, [this] { return stopping_; });
    if (stopping_ || broken_) continue;
    lock.unlock();
    read_now();
    lock.lock();
  }
}

void LiveJoin::read_now() {
  std::lock_guard lock(mutex_);
  if (broken_) return;
  try {
    step(false);
  } catch (const std::exception& e) {
    broken_ = e.what();
    // A full disk is the likeliest cause: the capture needs the room more than this copy.
    const std::string path = file_->path();
    file_.reset();
    platform::delete_file(path);
  }
}

void LiveJoin::step(bool all_closed) {
  write_pictures(all_closed);
  write_sound(all_closed);
  file_->make_room(movie_bound());
}

void LiveJoin::add_chunk(std::size_t track, std::size_t count, std::uint64_t offset) {
  TrackState& state = track == PICTURE ? pictures_ : sounds_;
  chunks_.push_back(Chunk{track, state.samples, count, offset});
  state.samples += count;
}

void LiveJoin::write_pictures(bool all_closed) {
  for (; pictures_.entry < entries_.size(); ++pictures_.entry) {
    Entry& entry = *entries_[pictures_.entry];
    // Taken before the file is read: a file closed only after that may still be growing.
    const bool closed = all_closed || entry.video_closed;
    entry.picture.read_on(closed);
    const SegmentPicture& picture = entry.picture.picture();
    const std::vector<Sample>& frames = picture.frames;
    if (entry.pictures_written < frames.size()) {
      if (config_.empty()) {
        config_ = picture.config;
        sets_ = picture.sets;
      } else if (!decodes_alike(picture.config, config_)) {
        throw Unjoinable("the segments' pictures differ");
      }
      const auto half = static_cast<std::int64_t>(
          std::max<std::uint64_t>(1, NS_PER_HALF_SECOND / picture.unit_ns));
      SampleCopier copier(entry.picture.path(), *file_, sets_);
      while (entry.pictures_written < frames.size()) {
        const std::size_t first = entry.pictures_written;
        std::size_t end = first;
        while (end < frames.size() && frames[end].time < frames[first].time + half) ++end;
        // A chunk still short of its half second waits for the frames that follow it.
        if (end == frames.size() && !closed) break;
        const std::uint64_t offset = file_->data_size();
        for (std::size_t i = first; i < end; ++i) {
          copier.copy(frames[i]);
          if (frames[i].key) ++pictures_.keys;
          // The last frame of a segment lasts to the part's end: a run of its own, at most.
          const std::int64_t duration =
              i + 1 < frames.size() ? frames[i + 1].time - frames[i].time : -1;
          if (duration < 0 || duration != pictures_.last_duration) ++pictures_.time_runs;
          pictures_.last_duration = duration;
        }
        add_chunk(PICTURE, end - first, offset);
        entry.pictures_written = end;
      }
    }
    if (!closed || entry.pictures_written < frames.size()) return;
  }
}

void LiveJoin::write_sound(bool all_closed) {
  for (; sounds_.entry < entries_.size(); ++sounds_.entry) {
    Entry& entry = *entries_[sounds_.entry];
    if (!entry.sound) continue;
    const bool closed = all_closed || entry.sound_closed;
    entry.sound->read_on(closed);
    const AdtsSound& sound = entry.sound->sound();
    const std::vector<Sample>& frames = sound.frames;
    if (entry.sounds_written < frames.size()) {
      const auto per_chunk =
          static_cast<std::size_t>(std::max<std::int64_t>(1, sound.sample_rate / 2 / AAC_FRAME));
      SampleCopier copier(entry.sound->path(), *file_, sets_);
      while (entry.sounds_written < frames.size()) {
        const std::size_t first = entry.sounds_written;
        const std::size_t end = std::min(frames.size(), first + per_chunk);
        if (end - first < per_chunk && !closed) break;
        const std::uint64_t offset = file_->data_size();
        for (std::size_t i = first; i < end; ++i) copier.copy(frames[i]);
        add_chunk(SOUND, end - first, offset);
        entry.sounds_written = end;
      }
    }
    if (!closed || entry.sounds_written < frames.size()) return;
  }
}

std::uint64_t LiveJoin::movie_bound() const {
  const std::uint64_t tables =
      (pictures_.samples + sounds_.samples) * SAMPLE_BYTES + pictures_.keys * KEY_BYTES +
      // The sound's frames all last alike; a part's end may make two runs more in each track.
      (pictures_.time_runs + 1 + 4 * entries_.size()) * RUN_BYTES + chunks_.size() * CHUNK_BYTES;
  return MOVIE_FRAME_BYTES + config_.size() + tables;
}

std::optional<std::string> LiveJoin::mismatch(const std::vector<Part>& parts) const {
  if (parts.size() != entries_.size()) return "the parts are not the segments read";
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    const Entry& entry = *entries_[p];
    if (part.recorded != entry.picture.path()) return "the parts are not the segments read";
    const std::size_t frames = entry.sound ? entry.sound->sound().frames.size() : 0;
    if (part.sound.empty()) {
      if (frames > 0) return "a part without the sound read";
      continue;
    }
    if (!entry.sound || part.sound != entry.sound->path())
      return "a part's sound was made from the sound files";
    if (static_cast<std::int64_t>(frames) * AAC_FRAME != part.after.sound - part.before.sound)
      return "a part's sound is not the sound read";
  }
  return std::nullopt;
}

std::optional<std::string> LiveJoin::complete(const std::vector<Part>& parts,
                                              const std::string& final_path) {
  halt();
  std::lock_guard lock(mutex_);
  if (broken_) return broken_;
  try {
    step(true);
    if (std::optional<std::string> why = mismatch(parts)) return why;
    std::vector<SegmentPicture> pictures;
    std::vector<AdtsSound> sounds;
    for (const auto& entry : entries_) {
      pictures.push_back(entry->picture.take());
      sounds.push_back(entry->sound ? entry->sound->take() : AdtsSound{});
    }
    const std::vector<Track> tracks = joined_tracks(parts, std::move(pictures), std::move(sounds));
    const std::size_t sound_samples = tracks.size() > 1 ? tracks[1].samples.size() : 0;
    if (tracks[0].samples.size() != pictures_.samples || sound_samples != sounds_.samples)
      return "the tracks are not the frames written";
    const bool wide = file_->data_at() + file_->data_size() > LIMIT_32;
    if (!file_->finish(movie_box(tracks, chunks_, file_->data_at(), wide)))
      return "the movie does not fit the room kept for it";
    std::string failure = platform::move_file(file_->path(), final_path);
    if (!failure.empty()) return failure;
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace ravik_core
