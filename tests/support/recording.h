// Waiting on a running Recorder.
#pragma once

#include <string>

#include "core/recorder.h"

namespace ravik_test {

// Waits (up to 60 s) until the recorder counts `seconds` of video: its video holds that much
// then, also on a machine where ffmpeg gets little CPU.
void record_until(const ravik_core::Recorder& recorder, double seconds);

// Starts a recorder of a small rectangle into `out_dir` with the ffmpeg `ff` and no sound, and
// expects the start to be refused with the user's text `text`, before anything was made: the
// recorder stays idle and its temporary folder never came to be.
void expect_start_refused(const std::string& out_dir, const std::string& ff,
                          const std::string& text);

}  // namespace ravik_test
