// The recording clock: every time stamp of a recording is a reading of this one clock.
#pragma once

namespace ravik_core {

// Seconds on the process's monotonic high-resolution clock; only differences mean anything.
double clock_now();

}  // namespace ravik_core
