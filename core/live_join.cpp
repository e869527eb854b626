/*
 * Grows one MP4 out of the recorded segments while they are still being written, then closes it
 * into the final video. A worker thread wakes every half second, turns the recorder's notes into
 * entries, reads each current file onward, and copies full chunks of frames into the growing file,
 * listing them for the movie and the journal. Two locks divide the state: notes_mutex_ covers the
 * notes, step_mutex_ everything read or written, and where both are held the step's lock is taken
 * first. Any failure is kept in broken_, which ends further writing and becomes the answer of
 * complete().
 */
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
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr auto STEP = std::chrono::milliseconds(500);
constexpr std::uint64_t NS_PER_HALF_SECOND = 500000000;
constexpr std::uint64_t LIMIT_32 = 0xFFFFFFFFu;
constexpr std::size_t PICTURE = 0;
constexpr std::size_t SOUND = 1;

// Copies samples from their recorded file into the growing video, with `sets` put in where a
// sample asks for them.
class SampleCopier {
 public:
  // The growing file and the sets are held by reference, so a copier must not outlive the pass
  // that made it.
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

// Lets go of a segment's files when it goes.
template <typename Done>
class Reading {
 public:
  explicit Reading(Done done) : done_(std::move(done)) {}
  // Runs on a return, a break or an exception alike. Without it a read that throws would leave
  // reading_ set, and drop_segment would wait forever.
  ~Reading() { done_(); }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

 private:
  Done done_;
};

// The journal of `file`; a journal that cannot be made takes the file along.
std::unique_ptr<JournalWriter> start_journal(const std::string& path, GrowingMp4& file) {
  try {
    return std::make_unique<JournalWriter>(path, file.room());
  } catch (const std::exception&) {
    file.discard();
    throw;
  }
}

}  // namespace

// Members are built in the order the class declares them: the journal needs the file, and thread_
// comes last so that work() finds every other member ready.
LiveJoin::LiveJoin(const std::string& tmp, std::uint64_t room)
    : path_(platform::path_in(tmp, GROWING_VIDEO)),
      file_(std::make_unique<GrowingMp4>(path_, room)),
      journal_(start_journal(platform::path_in(tmp, GROWING_JOURNAL), *file_)),
      thread_([this] { work(); }) {}

LiveJoin::~LiveJoin() {
  halt();
}

// The flag is set under the lock so that the thread cannot miss it between its check and its wait.
// The lock is released before the join because work() needs it to end. A second call finds nothing
// to join, as when the destructor follows complete().
void LiveJoin::halt() {
  {
    std::lock_guard lock(notes_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LiveJoin::add_segment(const std::string& video, const std::string& sound) {
  std::lock_guard lock(notes_mutex_);
  notes_.push_back(Note{video, sound});
}

void LiveJoin::video_closed(const std::string& video) {
  std::lock_guard lock(notes_mutex_);
  for (Note& note : notes_) {
    // A dropped note stays in the list until the next take_notes(), so it is passed over here.
    if (note.video == video && !note.dropped) note.video_closed = true;
  }
}

void LiveJoin::sound_closed(const std::string& sound) {
  std::lock_guard lock(notes_mutex_);
  for (Note& note : notes_) {
    // An empty name means a segment without sound; matching on it would close all of those at
    // once.
    if (!sound.empty() && note.sound == sound && !note.dropped) note.sound_closed = true;
  }
}

void LiveJoin::drop_segment(const std::string& video) {
  std::unique_lock lock(notes_mutex_);
  // Only the newest segment can be taken back; for any other name the call does nothing.
  if (notes_.empty() || notes_.back().video != video || notes_.back().dropped) return;
  notes_.back().dropped = true;
  const std::size_t dropped = notes_.size() - 1;
  // Its files are read at most once more, by a read that has begun already.
  let_go_.wait(lock, [&] { return reading_ != dropped; });
}

// The check and the mark share one lock, so either drop_segment sees the segment being read and
// waits, or the reader sees it dropped and stays away.
bool LiveJoin::start_reading(std::size_t entry) {
  std::lock_guard lock(notes_mutex_);
  if (notes_.at(entry).dropped) return false;
  reading_ = entry;
  return true;
}

void LiveJoin::done_reading() {
  {
    std::lock_guard lock(notes_mutex_);
    reading_.reset();
  }
  let_go_.notify_all();
}

void LiveJoin::take_notes() {
  std::lock_guard lock(notes_mutex_);
  // Going from the back keeps the indices still to be visited valid while elements are erased.
  for (std::size_t i = notes_.size(); i-- > 0;) {
    if (!notes_[i].dropped) continue;
    if (i < entries_.size()) {
      const Entry& entry = *entries_[i];
      // Frames already in the growing file cannot be taken out of it again.
      if (entry.pictures_written > 0 || entry.sounds_written > 0)
        broken_ = "a segment was taken back after its frames were written";
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      for (TrackState* track : {&pictures_, &sounds_}) {
        // Keeps the track on the same segment: with entry 2 and segment 1 erased, the old segment
        // 2 is now at 1. A track standing on the erased one keeps its index, which now names the
        // segment after it.
        if (track->entry > i) --track->entry;
      }
    }
    notes_.erase(notes_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // After the erasing, entries match the front of the notes one for one, so the notes beyond them
  // are the new segments.
  for (std::size_t i = entries_.size(); i < notes_.size(); ++i) {
    auto entry = std::make_unique<Entry>(Entry{SegmentScanner(notes_[i].video), std::nullopt});
    if (!notes_[i].sound.empty()) entry->sound.emplace(notes_[i].sound);
    entries_.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i]->video_closed = notes_[i].video_closed;
    entries_[i]->sound_closed = notes_[i].sound_closed;
  }
}

void LiveJoin::work() {
  std::unique_lock lock(notes_mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, STEP, [this] { return stopping_; });
    if (stopping_) break;
    // read_now() takes this same lock itself, and the recorder's calls must not wait for its disk
    // work.
    lock.unlock();
    read_now();
    lock.lock();
  }
}

// The reason comes by value because callers pass *broken_, the very string assigned here.
std::string LiveJoin::give_up(std::string why) {
  broken_ = why;
  // A full disk is the likeliest cause: the capture needs the room more than this file.
  if (file_) file_->discard();
  file_.reset();
  if (journal_) journal_->discard();
  journal_.reset();
  return why;
}

void LiveJoin::read_now() {
  std::lock_guard lock(step_mutex_);
  if (broken_) return;
  take_notes();
  if (broken_) {
    give_up(*broken_);
    return;
  }
  try {
    step(false);
  } catch (const std::exception& e) {
    // An exception leaving the thread would end the process, so the reason is kept for complete()
    // to return.
    give_up(e.what());
  }
}

void LiveJoin::step(bool all_closed) {
  write_pictures(all_closed);
  write_sound(all_closed);
  // The journal names only samples the system has been given.
  file_->flush();
  journal_->write_pending();
}

void LiveJoin::add_chunk(std::size_t track, const Sample* first, std::size_t count,
                         std::uint64_t offset, std::size_t segment) {
  TrackState& state = track == PICTURE ? pictures_ : sounds_;
  // The chunk begins at the track's running sample count: after 45 samples, a chunk of 15 is
  // recorded from 45 and the next from 60.
  chunks_.push_back(Chunk{track, state.samples, count, offset});
  state.samples += count;
  JournalChunk record{track, offset, {}};
  record.samples.reserve(count);
  for (const Sample* s = first; s != first + count; ++s) {
    // Sizes are those in the growing file: a 9000-byte frame with 40 bytes of sets put in counts
    // as 9040.
    const std::uint32_t sets = s->sets_at == NO_SETS ? 0 : static_cast<std::uint32_t>(sets_.size());
    record.samples.push_back(
        JournalSample{s->size + sets, s->time, static_cast<std::uint32_t>(segment), s->key});
  }
  journal_->chunk(record);
}

void LiveJoin::write_pictures(bool all_closed) {
  for (; pictures_.entry < entries_.size(); ++pictures_.entry) {
    // A segment dropped since the last take_notes() ends the pass; the next one removes its entry.
    if (!start_reading(pictures_.entry)) return;
    const Reading reading([this] { done_reading(); });
    Entry& entry = *entries_[pictures_.entry];
    // Taken before the file is read: a file closed only after that may still be growing.
    const bool closed = all_closed || entry.video_closed;
    entry.picture.read_on(closed);
    const SegmentPicture& picture = entry.picture.picture();
    const std::vector<Sample>& frames = picture.frames;
    if (entry.pictures_written < frames.size()) {
      // The first segment with frames sets the format. Its parameter sets are put in for all later
      // segments too, so those must decode alike and share its time unit and size.
      if (config_.empty()) {
        config_ = picture.config;
        sets_ = picture.sets;
        unit_ns_ = picture.unit_ns;
        width_ = picture.width;
        height_ = picture.height;
        journal_->picture_format(picture);
      } else if (!decodes_alike(picture.config, config_) || picture.unit_ns != unit_ns_ ||
                 picture.width != width_ || picture.height != height_) {
        throw Unjoinable("the segments' pictures differ");
      }
      // Half a second in block units: 500 for units of 1000000 ns. At least 1, since with 0 no
      // frame would fall inside the chunk and the loop would never advance.
      const auto half = static_cast<std::int64_t>(
          std::max<std::uint64_t>(1, NS_PER_HALF_SECOND / picture.unit_ns));
      SampleCopier copier(entry.picture.path(), *file_, sets_);
      // With 1 ms units and frames every 33 units from 0, the frames at 0 to 495 make a chunk of
      // 16, and the one at 528 begins the next.
      while (entry.pictures_written < frames.size()) {
        const std::size_t first = entry.pictures_written;
        std::size_t end = first;
        while (end < frames.size() && frames[end].time < frames[first].time + half) ++end;
        // A chunk still short of its half second waits for the frames that follow it.
        if (end == frames.size() && !closed) break;
        // Read before the copies, while the end of the data is still where this chunk starts.
        const std::uint64_t offset = file_->data_size();
        for (std::size_t i = first; i < end; ++i) copier.copy(frames[i]);
        add_chunk(PICTURE, &frames[first], end - first, offset, pictures_.entry);
        entry.pictures_written = end;
      }
    }
    // The track moves on only from a closed segment written to its end, which keeps the segments
    // in order; otherwise the next step resumes at this entry.
    if (!closed || entry.pictures_written < frames.size()) return;
  }
}

void LiveJoin::write_sound(bool all_closed) {
  for (; sounds_.entry < entries_.size(); ++sounds_.entry) {
    Entry& entry = *entries_[sounds_.entry];
    if (!entry.sound) continue;
    if (!start_reading(sounds_.entry)) return;
    const Reading reading([this] { done_reading(); });
    const bool closed = all_closed || entry.sound_closed;
    entry.sound->read_on(closed);
    const AdtsSound& sound = entry.sound->sound();
    const std::vector<Sample>& frames = sound.frames;
    if (entry.sounds_written < frames.size()) {
      // At 48000 Hz and 1024 samples a frame this gives 24000 / 1024, so 23 frames. The minimum of
      // 1 keeps the loop advancing at very low rates.
      const auto per_chunk =
          static_cast<std::size_t>(std::max<std::int64_t>(1, sound.sample_rate / 2 / AAC_FRAME));
      if (!journal_->has_sound_format()) journal_->sound_format(sound);
      SampleCopier copier(entry.sound->path(), *file_, sets_);
      while (entry.sounds_written < frames.size()) {
        const std::size_t first = entry.sounds_written;
        const std::size_t end = std::min(frames.size(), first + per_chunk);
        // With 50 frames waiting and 23 to a chunk, two chunks are written and 4 frames stay until
        // more arrive or the file is closed.
        if (end - first < per_chunk && !closed) break;
        const std::uint64_t offset = file_->data_size();
        for (std::size_t i = first; i < end; ++i) copier.copy(frames[i]);
        add_chunk(SOUND, &frames[first], end - first, offset, sounds_.entry);
        entry.sounds_written = end;
      }
    }
    if (!closed || entry.sounds_written < frames.size()) return;
  }
}

// Compares parts and entries by position. It needs the frame counts of the closing step, and must
// run before take() moves the frames out of the scanners.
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
    // The part's length is in samples: 94 frames of 1024 match only a part that moves the sound on
    // by exactly 96256.
    if (static_cast<std::int64_t>(frames) * AAC_FRAME != part.after.sound - part.before.sound)
      return "a part's sound is not the sound read";
  }
  return std::nullopt;
}

std::optional<GrowingMp4::Layout> LiveJoin::layout() const {
  std::lock_guard lock(step_mutex_);
  return layout_;
}

// Runs with step_mutex_ held by complete(). Failures, thrown or returned, come back as text, and
// the caller then gives the file up.
std::optional<std::string> LiveJoin::finish(const std::vector<Part>& parts,
                                            const std::string& final_path) {
  try {
    step(true);
    if (std::optional<std::string> why = mismatch(parts)) return why;
    std::vector<SegmentPicture> pictures;
    std::vector<AdtsSound> sounds;
    for (const auto& entry : entries_) {
      pictures.push_back(entry->picture.take());
      // A segment without sound still adds an empty entry, so that sounds, pictures and parts keep
      // the same indices.
      sounds.push_back(entry->sound ? entry->sound->take() : AdtsSound{});
    }
    const std::vector<Track> tracks = joined_tracks(parts, std::move(pictures), std::move(sounds));
    const std::size_t sound_samples = tracks.size() > 1 ? tracks[1].samples.size() : 0;
    // The chunks refer to samples by their number in the track, so the joined tracks must hold
    // exactly as many as were written.
    if (tracks[0].samples.size() != pictures_.samples || sound_samples != sounds_.samples)
      return "the tracks are not the frames written";
    // Tests the end of the sample data, which no chunk offset exceeds, against the largest 32-bit
    // offset, 4294967295.
    const bool wide = file_->data_at() + file_->data_size() > LIMIT_32;
    layout_ = file_->finish(movie_box(tracks, chunks_, file_->data_at(), wide));
    std::string failure = platform::move_file(file_->path(), final_path);
    if (!failure.empty()) return failure;
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

std::optional<std::string> LiveJoin::complete(const std::vector<Part>& parts,
                                              const std::string& final_path) {
  // Comes before the step's lock: the thread may hold that lock in read_now(), and joining it
  // while owning the lock would never end.
  halt();
  std::lock_guard lock(step_mutex_);
  if (broken_) return broken_;
  // Picks up the notes left since the thread's last step, a segment taken back among them.
  take_notes();
  if (broken_) return give_up(*broken_);
  if (std::optional<std::string> why = finish(parts, final_path)) return give_up(*why);
  file_.reset();
  // Last: a journal without its file tells recovery that the video it made is whole.
  journal_->discard();
  journal_.reset();
  return std::nullopt;
}

}  // namespace ravik_core
