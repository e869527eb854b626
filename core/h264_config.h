// Whether two segments' pictures can share one track. The capture's encoder writes the frame
// timing it was given into the sequence parameter set (the VUI's timing info); on a busy
// Windows machine one segment of a recording may get other units there than the others, while
// everything a decoder needs stays the same. Such segments join as they are: the MP4 times
// every frame itself and players read no timing from the parameter sets.
#pragma once

#include <string>

namespace ravik_core {

// True when the AVC configuration records `a` and `b` are the same, or differ only in their
// sequence parameter sets' timing info. Anything this cannot read counts as a difference.
bool decodes_alike(const std::string& a, const std::string& b);

}  // namespace ravik_core
