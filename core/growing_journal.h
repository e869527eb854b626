// A journal of what the growing video (growing_mp4.h) holds, kept beside it while recording:
// the growing file has its samples but no movie until the recording finishes, so after a
// crash or a power loss only this journal tells where its frames are and what they are. It
// holds the room kept for the movie, each track's format, and for each chunk of samples added
// its place and each sample's size, time in its segment, key flag and segment. Each record is
// added only after the samples it names were handed to the system, and is never written over;
// a record cut short or garbled at the end is left out when it is read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/adts_sound.h"
#include "core/h264_segment.h"
#include "core/media_tracks.h"

namespace ravik_core {

// The growing video's name in a recording's temporary folder, and its journal's.
inline constexpr const char* GROWING_VIDEO = "f1.mp4";
inline constexpr const char* GROWING_JOURNAL = "f1.idx";

// One sample as the growing file stores it.
struct JournalSample {
  std::uint32_t size = 0;     // its bytes in the growing file
  std::int64_t time = 0;      // pictures: in its segment's units, from the segment's start
  std::uint32_t segment = 0;  // which segment it came from, counted from 0
  bool key = false;
};

struct JournalChunk {
  std::size_t track = 0;     // 0 the picture, 1 the sound
  std::uint64_t offset = 0;  // from the first byte of the samples
  std::vector<JournalSample> samples;
  std::uint64_t end() const;
};

class JournalWriter {
 public:
  // Creates the journal `path` of a growing file with `room` kept for its movie. Throws
  // std::runtime_error when it cannot be written.
  JournalWriter(std::string path, std::uint64_t room);
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Records kept until write_pending(): the picture's format (once), the sound's (once), a
  // chunk just added to the growing file.
  void picture_format(const SegmentPicture& picture);
  void sound_format(const AdtsSound& sound);
  bool has_sound_format() const { return sound_format_written_; }
  void chunk(const JournalChunk& chunk);
  // Adds the kept records to the file, once the samples they name are written. Throws
  // std::runtime_error when the file cannot be written.
  void write_pending();
  // Closes the journal and deletes it. Never throws.
  void discard();

 private:
  void add_record(char type, const std::string& payload);

  const std::string path_;
  std::ofstream file_;
  std::string pending_;
  bool sound_format_written_ = false;
};

// What a journal tells, as far as it was written whole.
struct Journal {
  std::uint64_t room = 0;
  std::optional<SegmentPicture> picture;  // its format only: config, size, unit_ns
  std::optional<AdtsSound> sound;         // its format only: config, rate, channels
  std::vector<JournalChunk> chunks;
};

// Reads the journal at `path`; nothing when it cannot be read or does not begin whole.
std::optional<Journal> read_journal(const std::string& path);

// The tracks of the video the journaled samples make, for a growing file whose samples hold
// `sample_bytes` (a chunk reaching past them, and every chunk after it, is left out): each
// segment's pictures end to end, a segment's last picture lasting the segment's usual frame;
// the sound frames end to end from the start. `chunks` gets the chunks kept. Throws Unjoinable
// when it holds no picture.
std::vector<Track> journaled_tracks(const Journal& journal, std::uint64_t sample_bytes,
                                    std::vector<Chunk>& chunks);

// The pictures of the journal's chunks lying within `sample_bytes`.
std::size_t journaled_pictures(const Journal& journal, std::uint64_t sample_bytes);

}  // namespace ravik_core
