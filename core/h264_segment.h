// Reads the picture of a recorded segment: the H.264 track of a Matroska file as the capture
// writes it (libx264, its configuration record in the track's CodecPrivate, each frame a block
// of length-prefixed NAL units, as MP4 stores them too). Anything else is refused with
// Unjoinable: another codec, more than one track, laced or compressed blocks, frames whose
// times do not rise (B-frames), a broken file.
#pragma once

#include <cstdint>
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

SegmentPicture read_segment_picture(const std::string& path);

}  // namespace ravik_core
