/*
 * Keeps a journal of the samples written to a growing video, so that its tracks can be rebuilt
 * from the journal and the length of the sample data. JournalWriter queues checked records in
 * memory, and write_pending appends them to the file. read_journal takes records up to the first
 * damaged one. journaled_pictures and journaled_tracks then use the leading chunks whose bytes lie
 * within that length. The room record has to come first, which the writer's constructor sees to.
 */
#include "core/growing_journal.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/parts.h"
#include "platform/files.h"

namespace ravik_core {
namespace {

// These letters and the track numbers below are stored in the file, so changing one makes existing
// journals unreadable.
constexpr char ROOM = 'R';
constexpr char PICTURE_FORMAT = 'P';
constexpr char SOUND_FORMAT = 'S';
constexpr char CHUNK = 'C';
// Also the positions in the vector that journaled_tracks builds; sound is last so that it can be
// popped when empty.
constexpr std::size_t PICTURE = 0;
constexpr std::size_t SOUND = 1;
// A record: its type, the length of what it carries, that, and a check of all three.
constexpr std::size_t RECORD_HEAD = 5;
constexpr std::size_t RECORD_CHECK = 4;
constexpr std::uint64_t NS_PER_SECOND = 1000000000;
// As the join in this process counts a picture track (mp4_join.cpp).
constexpr std::uint32_t LEAST_PICTURE_UNITS = 10000;
// A segment's frame length when it has a single frame to measure it by.
constexpr std::uint32_t FRAMES_PER_SECOND = 30;

// Lowest byte first whatever the machine's own order: 300 in four bytes is 2C 01 00 00. Bits above
// the given width are dropped.
void put(std::string& to, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_text(std::string& to, const std::string& text) {
  put(to, text.size(), 4);
  to += text;
}

// Runs over type, length and payload together, so a damaged length is noticed as well as damaged
// content.
std::uint32_t check_of(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (std::size_t i = at; i < at + count; ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 16777619u;
  }
  return hash;
}

// Reads what put() wrote; every read past the end throws.
class Fields {
 public:
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t get(int bytes) {
    need(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    // Going through unsigned char stops bytes from 0x80 up from spreading their sign, and widening
    // before the shift keeps the upper four bytes of an 8-byte value.
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return value;
  }
  std::string text() {
    const auto size = static_cast<std::size_t>(get(4));
    // A garbled length throws here, before anything is copied.
    need(size);
    std::string t(bytes_.substr(at_, size));
    at_ += size;
    return t;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  void need(std::size_t count) const {
    // Written as a subtraction because at_ never exceeds the size, whereas at_ + count could wrap
    // round.
    if (bytes_.size() - at_ < count) throw std::runtime_error("a journal record cut short");
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Mirrors the field order and widths of the writer's methods; the two must change together. A
// later room or format record replaces the earlier one, while chunks accumulate.
void read_record(Journal& journal, char type, std::string_view payload) {
  Fields f(payload);
  if (type == ROOM) {
    journal.room = f.get(8);
  } else if (type == PICTURE_FORMAT) {
    SegmentPicture picture;
    picture.unit_ns = f.get(8);
    picture.width = static_cast<int>(f.get(4));
    picture.height = static_cast<int>(f.get(4));
    picture.config = f.text();
    // journaled_tracks divides by this unit.
    if (picture.unit_ns == 0) throw std::runtime_error("a journal record garbled");
    journal.picture = std::move(picture);
  } else if (type == SOUND_FORMAT) {
    AdtsSound sound;
    sound.sample_rate = static_cast<int>(f.get(4));
    sound.channels = static_cast<int>(f.get(4));
    sound.config = f.text();
    if (sound.sample_rate <= 0) throw std::runtime_error("a journal record garbled");
    journal.sound = std::move(sound);
  } else if (type == CHUNK) {
    JournalChunk chunk;
    chunk.track = static_cast<std::size_t>(f.get(1));
    chunk.offset = f.get(8);
    const std::uint64_t count = f.get(4);
    // A count larger than the payload holds ends in a throw from get(), so nothing is reserved by
    // it beforehand.
    for (std::uint64_t i = 0; i < count; ++i) {
      JournalSample s;
      s.size = static_cast<std::uint32_t>(f.get(4));
      s.time = static_cast<std::int64_t>(f.get(8));
      s.segment = static_cast<std::uint32_t>(f.get(4));
      s.key = f.get(1) != 0;
      chunk.samples.push_back(s);
    }
    // The number later indexes a vector of two tracks, while its byte could hold up to 255.
    if (chunk.track > SOUND) throw std::runtime_error("a journal record garbled");
    journal.chunks.push_back(std::move(chunk));
  } else {
    throw std::runtime_error("a journal record garbled");
  }
  // Bytes left over mean that the payload has another layout than the one just read.
  if (!f.done()) throw std::runtime_error("a journal record garbled");
}

// The chunks lying within `sample_bytes`, each in order and only while the formats they need
// are known.
std::size_t usable_chunks(const Journal& journal, std::uint64_t sample_bytes) {
  std::size_t n = 0;
  for (const JournalChunk& chunk : journal.chunks) {
    const bool format =
        chunk.track == PICTURE ? journal.picture.has_value() : journal.sound.has_value();
    // Stops instead of skipping, so what is used is an unbroken beginning of the recording. With
    // 1000 sample bytes and chunks ending at 400, 900 and 1200 the result is 2; a chunk ending
    // exactly at 1000 would count.
    if (!format || chunk.end() > sample_bytes) break;
    ++n;
  }
  return n;
}

// Places one segment's pictures (`from` to `to` in the track's samples) from `start`, in
// units `factor` times the segment's; gives where the segment ends.
std::int64_t place_segment(std::vector<Sample>& samples, std::size_t from, std::size_t to,
                           std::int64_t start, std::int64_t factor, std::uint32_t per_second) {
  // Taken out first, since the loop overwrites this very sample's time.
  const std::int64_t first = samples[from].time;
  for (std::size_t i = from; i < to; ++i)
    samples[i].time = start + (samples[i].time - first) * factor;
  // A separate pass, because a duration needs the next sample's final time. Equal times still give
  // one unit, never zero.
  for (std::size_t i = from; i + 1 < to; ++i)
    samples[i].duration = static_cast<std::uint32_t>(
        std::max<std::int64_t>(1, samples[i + 1].time - samples[i].time));
  const std::size_t count = to - from;
  // The last frame has no successor to measure against, so it gets the segment's average distance,
  // or a thirtieth of a second if it is alone.
  const std::int64_t usual =
      count > 1 ? (samples[to - 1].time - samples[from].time) / static_cast<std::int64_t>(count - 1)
                : per_second / FRAMES_PER_SECOND;
  samples[to - 1].duration = static_cast<std::uint32_t>(std::max<std::int64_t>(1, usual));
  return samples[to - 1].time + samples[to - 1].duration;
}

}  // namespace

// The position just past the chunk, its samples lying back to back from `offset`; without samples
// it is `offset` itself.
std::uint64_t JournalChunk::end() const {
  std::uint64_t end = offset;
  for (const JournalSample& s : samples) end += s.size;
  return end;
}

JournalWriter::JournalWriter(std::string path, std::uint64_t room) : path_(std::move(path)) {
  // The result of opening is not tested here: a failed open leaves the stream failed, and
  // write_pending below throws.
  file_.open(platform::stream_path(path_), std::ios::binary | std::ios::trunc);
  std::string payload;
  put(payload, room, 8);
  add_record(ROOM, payload);
  // Written at once, so the file starts with the record read_journal insists on.
  write_pending();
}

// Only queues; nothing reaches the file before write_pending. The check starts at this record's
// own first byte, not at the start of the queue. A room record takes 5 + 8 + 4 = 17 bytes.
void JournalWriter::add_record(char type, const std::string& payload) {
  const std::size_t at = pending_.size();
  pending_.push_back(type);
  put(pending_, payload.size(), 4);
  pending_ += payload;
  put(pending_, check_of(pending_, at, RECORD_HEAD + payload.size()), 4);
}

void JournalWriter::picture_format(const SegmentPicture& picture) {
  std::string payload;
  put(payload, picture.unit_ns, 8);
  put(payload, static_cast<std::uint64_t>(picture.width), 4);
  put(payload, static_cast<std::uint64_t>(picture.height), 4);
  put_text(payload, picture.config);
  add_record(PICTURE_FORMAT, payload);
}

void JournalWriter::sound_format(const AdtsSound& sound) {
  std::string payload;
  put(payload, static_cast<std::uint64_t>(sound.sample_rate), 4);
  put(payload, static_cast<std::uint64_t>(sound.channels), 4);
  put_text(payload, sound.config);
  add_record(SOUND_FORMAT, payload);
  // Set when the record is queued, which is before it is in the file.
  sound_format_written_ = true;
}

void JournalWriter::chunk(const JournalChunk& chunk) {
  std::string payload;
  // 13 is track, offset and count (1 + 8 + 4), 17 is one sample (4 + 8 + 4 + 1); 30 samples make
  // 523 bytes.
  payload.reserve(13 + chunk.samples.size() * 17);
  put(payload, chunk.track, 1);
  put(payload, chunk.offset, 8);
  put(payload, chunk.samples.size(), 4);
  for (const JournalSample& s : chunk.samples) {
    put(payload, s.size, 4);
    // A negative time survives: its bit pattern is stored and read_record casts it back.
    put(payload, static_cast<std::uint64_t>(s.time), 8);
    put(payload, s.segment, 4);
    put(payload, s.key ? 1 : 0, 1);
  }
  add_record(CHUNK, payload);
}

void JournalWriter::write_pending() {
  if (pending_.empty()) return;
  file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  file_.flush();
  // The queue is kept on failure, and since the stream stays failed, a further call with records
  // pending throws again.
  if (!file_) throw std::runtime_error("the growing video's journal cannot be written");
  pending_.clear();
}

void JournalWriter::discard() {
  // Closed first because Windows normally refuses to delete a file that is still open.
  file_.close();
  platform::delete_file(path_);
}

// Gives nothing if the file cannot be opened or does not begin with an intact room record.
// Otherwise damage only ends the reading, and the records before it are kept, as when a run
// stopped in the middle of a write.
std::optional<Journal> read_journal(const std::string& path) {
  std::ifstream file(platform::stream_path(path), std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Journal journal;
  const std::string_view all(bytes);
  std::size_t at = 0;
  bool began = false;
  while (all.size() - at >= RECORD_HEAD + RECORD_CHECK) {
    Fields head(all.substr(at + 1, 4));
    const std::uint64_t size = head.get(4);
    // The loop condition guarantees that this subtraction cannot wrap; a length reaching past the
    // file marks a record cut short.
    if (size > bytes.size() - at - RECORD_HEAD - RECORD_CHECK) break;
    const auto length = static_cast<std::size_t>(size);
    Fields check(all.substr(at + RECORD_HEAD + length, RECORD_CHECK));
    if (check.get(4) != check_of(all, at, RECORD_HEAD + length)) break;
    const char type = bytes[at];
    if (!began && type != ROOM) return std::nullopt;
    began = true;
    try {
      read_record(journal, type, all.substr(at + RECORD_HEAD, length));
    } catch (const std::runtime_error&) {
      // The check matched but the content makes no sense to read_record, so reading ends here as
      // it does for damage.
      break;
    }
    at += RECORD_HEAD + length + RECORD_CHECK;
  }
  if (!began) return std::nullopt;
  return journal;
}

// Uses the same selection as journaled_tracks, so for equal arguments the count equals the
// pictures found there.
std::size_t journaled_pictures(const Journal& journal, std::uint64_t sample_bytes) {
  const std::size_t usable = usable_chunks(journal, sample_bytes);
  std::size_t pictures = 0;
  for (std::size_t c = 0; c < usable; ++c) {
    if (journal.chunks[c].track == PICTURE) pictures += journal.chunks[c].samples.size();
  }
  return pictures;
}

// Fills `chunks` anew to match the returned tracks: picture first, then sound if there is any.
// Throws Unjoinable when no picture is usable or the picture's time unit does not divide a second
// evenly.
std::vector<Track> journaled_tracks(const Journal& journal, std::uint64_t sample_bytes,
                                    std::vector<Chunk>& chunks) {
  chunks.clear();
  std::vector<Track> tracks(2);
  Track& picture = tracks[PICTURE];
  Track& sound = tracks[SOUND];
  std::vector<std::uint32_t> segments;  // each picture's segment
  const std::size_t usable = usable_chunks(journal, sample_bytes);
  for (std::size_t c = 0; c < usable; ++c) {
    const JournalChunk& chunk = journal.chunks[c];
    Track& track = tracks[chunk.track];
    // Has to come before the samples are added, as the track's present size is the index of the
    // chunk's first sample.
    chunks.push_back(Chunk{chunk.track, track.samples.size(), chunk.samples.size(), chunk.offset});
    for (const JournalSample& s : chunk.samples) {
      Sample sample;
      sample.size = s.size;
      sample.time = s.time;
      sample.key = s.key;
      track.samples.push_back(sample);
      if (chunk.track == PICTURE) segments.push_back(s.segment);
    }
  }
  // Must precede the next line: a usable picture sample proves that the picture format is known.
  if (picture.samples.empty()) throw Unjoinable("no picture journaled");
  const SegmentPicture& format = *journal.picture;
  // Also turns away units longer than a second, so `base` is at least 1.
  if (NS_PER_SECOND % format.unit_ns != 0) throw Unjoinable("an unusual time scale");
  const auto base = static_cast<std::uint32_t>(NS_PER_SECOND / format.unit_ns);
  picture.kind = Track::Kind::picture;
  // Doubling keeps the scale an exact multiple of `base`, so times convert without rounding. A
  // unit of 1000000 ns gives base 1000, then 2000, 4000, 8000 and 16000, hence factor 16.
  picture.units_per_second = base;
  while (picture.units_per_second < LEAST_PICTURE_UNITS) picture.units_per_second *= 2;
  picture.config = format.config;
  picture.width = format.width;
  picture.height = format.height;
  std::int64_t start = 0;
  // Neighbouring pictures with the same segment number are placed together, and each group starts
  // where the last one ended, so whatever offset a segment's own times begin with disappears.
  for (std::size_t from = 0; from < picture.samples.size();) {
    std::size_t to = from;
    while (to < picture.samples.size() && segments[to] == segments[from]) ++to;
    start = place_segment(picture.samples, from, to, start, picture.units_per_second / base,
                          picture.units_per_second);
    from = to;
  }
  if (sound.samples.empty()) {
    tracks.pop_back();
    // Only sound chunks without samples can be left here; they would point to the track just
    // removed.
    std::erase_if(chunks, [](const Chunk& c) { return c.track == SOUND; });
    return tracks;
  }
  sound.kind = Track::Kind::sound;
  sound.config = journal.sound->config;
  sound.units_per_second = static_cast<std::uint32_t>(journal.sound->sample_rate);
  sound.sample_rate = journal.sound->sample_rate;
  sound.channels = journal.sound->channels;
  // Journaled sound times are not used: frames follow one another from zero, each AAC_FRAME units
  // long in a scale of one unit per sample.
  std::int64_t time = 0;
  for (Sample& frame : sound.samples) {
    frame.time = time;
    frame.duration = AAC_FRAME;
    time += AAC_FRAME;
  }
  return tracks;
}

}  // namespace ravik_core
