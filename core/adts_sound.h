// Reads a part's sound: AAC-LC frames in ADTS (each a header of 7 bytes, or 9 with its check
// sum, then one raw frame of 1024 samples), as the sound encoder writes them. Anything else is
// refused with Unjoinable: another kind of AAC, frames that hold several raw frames, a broken
// file.
#pragma once

#include <string>
#include <vector>

#include "core/media_tracks.h"

namespace ravik_core {

struct AdtsSound {
  std::string config;  // the AudioSpecificConfig the headers describe
  int sample_rate = 0;
  int channels = 0;
  // Each raw frame (headers left out), source 0, time and duration left 0.
  std::vector<Sample> frames;
};

AdtsSound read_adts_sound(const std::string& path);

}  // namespace ravik_core
