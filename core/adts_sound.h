// Reads a part's sound: AAC-LC frames in ADTS (each a header of 7 bytes, or 9 with its check
// sum, then one raw frame of 1024 samples), as the sound encoder writes them. Anything else is
// refused with Unjoinable: another kind of AAC, frames that hold several raw frames, a broken
// file.
#pragma once

#include <cstdint>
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

// Reads a sound file while the encoder still writes it: each call takes the frames written
// in full since the last one.
class AdtsScanner {
 public:
  explicit AdtsScanner(std::string path);
  // Adds the frames written since. `complete`: the encoder has closed the file, and a frame
  // cut short is refused too. A file that cannot be opened yet is no fault until then.
  void read_on(bool complete);
  const AdtsSound& sound() const { return sound_; }
  const std::string& path() const { return path_; }
  AdtsSound take() { return std::move(sound_); }

 private:
  std::string path_;
  AdtsSound sound_;
  std::uint64_t next_ = 0;  // the next frame's header
  int format_ = -1;         // profile, rate index and channels of the first header
};

// The whole of a closed sound file.
AdtsSound read_adts_sound(const std::string& path);

}  // namespace ravik_core
