// Whether two segments' pictures can share one track. The capture's encoder writes the frame
// rate it was given into the sequence parameter set: as the VUI's timing info, and through the
// level it picks for that rate (and the VUI's limits that follow the level). On a busy Windows
// machine ffmpeg may guess another rate for one segment of a recording, while everything the
// frames' decoding depends on stays the same. Such segments join as they are, with the first
// segment's parameter sets, as ffmpeg's own join takes them: the MP4 times every frame itself,
// and the level and the VUI only describe the stream.
#pragma once

#include <string>

namespace ravik_core {

// True when the AVC configuration records `a` and `b` are the same, or differ only in their
// level and their sequence parameter sets' VUI. Anything this cannot read counts as a
// difference.
bool decodes_alike(const std::string& a, const std::string& b);

}  // namespace ravik_core
