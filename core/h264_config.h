// The AVC configuration record a segment's picture carries, taken apart, and whether two
// segments' pictures can share one track by it. The capture's encoder writes the frame
// rate it was given into the sequence parameter set: as the VUI's timing info, and through the
// level it picks for that rate (and the VUI's limits that follow the level). On a busy Windows
// machine ffmpeg may guess another rate for one segment of a recording, while everything the
// frames' decoding depends on stays the same. Such segments join as they are, with the first
// segment's parameter sets, as ffmpeg's own join takes them: the MP4 times every frame itself,
// and the level and the VUI only describe the stream.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravik_core {

// An AVC configuration record, taken apart.
struct AvcRecord {
  std::string head;              // version, profile, compatibility, level, NAL length size
  std::vector<std::string> sps;  // the sequence parameter sets, as NAL units
  std::vector<std::string> pps;  // the picture parameter sets
  std::string rest;              // whatever follows them (the high profiles' extension)
  int nal_length_bytes() const { return (static_cast<unsigned char>(head[4]) & 0x03) + 1; }
};

// Nothing when `record` is not a version 1 record, is cut short, or holds an empty set.
std::optional<AvcRecord> read_avc_record(const std::string& record);

// True when the AVC configuration records `a` and `b` are the same, or differ only in their
// level and their sequence parameter sets' VUI. Anything this cannot read counts as a
// difference.
bool decodes_alike(const std::string& a, const std::string& b);

}  // namespace ravik_core
