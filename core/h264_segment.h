// Reads the picture of a recorded segment: the H.264 track of a Matroska file as the capture
// writes it (libx264, its configuration record in the track's CodecPrivate, each frame a block
// of length-prefixed NAL units, as MP4 stores them too). Anything else is refused with
// Unjoinable: another codec, more than one track, laced or compressed blocks, frames whose
// times do not rise (B-frames), a broken file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/media_tracks.h"

namespace ravik_core {

struct SegmentPicture {
  std::string config;  // the AVC configuration record
  std::string sets;    // its parameter sets as length-prefixed NAL units
  int width = 0;
  int height = 0;
  std::uint64_t unit_ns = 1000000;  // one unit of the block times, in nanoseconds
  // Each frame in decode order; time in units from the file's start, source 0, duration 0,
  // and sets_at where ffmpeg's join puts the parameter sets in: before the first IDR slice of
  // the file and of each IDR picture that follows other slices, unless the frame has its own.
  std::vector<Sample> frames;
};

// Reads a segment while the capture still writes it: each call takes the frames of the
// clusters written in full since the last one (the capture writes each cluster whole).
class SegmentScanner {
 public:
  explicit SegmentScanner(std::string path);
  // Adds the frames written since. `complete`: the capture has closed the file, and whatever
  // is unfinished in it is refused too (and a file without a frame). A file that cannot be
  // opened yet is no fault while the capture may still write it.
  void read_on(bool complete);
  const SegmentPicture& picture() const { return scan_.picture; }
  const std::string& path() const { return path_; }
  SegmentPicture take() { return std::move(scan_.picture); }

 private:
  class Reader;
  struct Scan {
    SegmentPicture picture;
    std::optional<std::uint64_t> segment_at;  // where the segment's header is
    std::uint64_t track = 0;
    bool new_idr = true;  // the next IDR slice begins a new picture after other slices
  };

  std::string path_;
  Scan scan_;
  std::uint64_t next_ = 0;  // the next top-level element of the segment
};

// The whole picture of a closed segment.
SegmentPicture read_segment_picture(const std::string& path);

}  // namespace ravik_core
