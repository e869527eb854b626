// The streams of a video as the joiner puts them together: where each sample's bytes are in
// the recorded files and where it lies in time. The readers of the recorded files fill them
// (h264_segment.h, adts_sound.h) and the MP4 writer (mp4_writer.h) writes them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace ravik_core {

// A file the joiner does not know how to join, said in a few words: the join then goes to
// ffmpeg.
class Unjoinable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t NO_SETS = std::numeric_limits<std::uint32_t>::max();

struct Sample {
  std::uint32_t source = 0;         // which file its bytes are read from
  std::uint64_t at = 0;             // its first byte in that file
  std::uint32_t size = 0;           // its bytes in that file
  std::uint32_t sets_at = NO_SETS;  // where the track's parameter sets go into it, if at all
  std::int64_t time = 0;            // decode time, in the track's units
  std::uint32_t duration = 0;       // in the track's units
  bool key = false;
};

struct Track {
  enum class Kind { picture, sound };
  Kind kind = Kind::picture;
  std::uint32_t units_per_second = 0;
  // The decoder's configuration: the AVC configuration record, or the AAC AudioSpecificConfig.
  std::string config;
  // Bytes put into a sample at its sets_at: the picture's parameter sets, as ffmpeg's join
  // repeats them before each key frame.
  std::string sets;
  int width = 0;  // pictures only
  int height = 0;
  int channels = 0;  // sound only
  int sample_rate = 0;
  std::vector<Sample> samples;

  std::uint32_t size_of(const Sample& s) const {
    return s.size + (s.sets_at == NO_SETS ? 0 : static_cast<std::uint32_t>(sets.size()));
  }
  // Where the track ends, in its units.
  std::int64_t end() const {
    return samples.empty() ? 0 : samples.back().time + samples.back().duration;
  }
};

// Hands a sample's bytes as recorded (`bytes`, s.size of them) to `put(data, count)` as the
// video stores them: with `sets`, the track's parameter sets, put in where the sample asks for
// them (Track::size_of counts them so).
template <typename Put>
void put_sample(const Sample& s, const char* bytes, const std::string& sets, Put&& put) {
  const std::uint32_t split = s.sets_at == NO_SETS ? s.size : s.sets_at;
  put(bytes, split);
  if (s.sets_at != NO_SETS) put(sets.data(), sets.size());
  put(bytes + split, s.size - split);
}

// A run of one track's samples stored together in the file.
struct Chunk {
  std::size_t track = 0;
  std::size_t first = 0;  // its first sample, an index into the track's samples
  std::size_t count = 0;
  std::uint64_t offset = 0;  // from the first byte of the samples
};

}  // namespace ravik_core
