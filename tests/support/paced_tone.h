// A sound device for tests that behaves like a real one without a sound server: each read
// hands over the frames of a steady sine that the clock says have arrived since the last.
#pragma once

#include "core/audio.h"

namespace ravik_test {

// A finder whose every device plays a sine of `frequency` Hz at amplitude 0.5, stereo.
ravik_core::SourceFinder paced_tone_finder(double frequency);

}  // namespace ravik_test
