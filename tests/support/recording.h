// Waiting on a running Recorder.
#pragma once

#include "core/recorder.h"

namespace ravik_test {

// Waits (up to 60 s) until the recorder has `seconds` of video and its running capture has
// been encoding for a while: a screen grabber takes its first frames while ffmpeg starts, and
// a "q" that comes right after the start would end the video with those alone.
void record_until(const ravik_core::Recorder& recorder, double seconds);

}  // namespace ravik_test
