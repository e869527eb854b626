// Where a sound source's frames go in its file, so that frame n of the file stands for
// t0 + n / rate on the recording clock however long the recording runs.
//
// A capture device counts its frames by its own clock (a sound card's crystal, a sound
// server's timer), which runs some tens of parts per million off the recording clock: a device
// that delivers 48003 frames while the recording clock advances one second would, written as
// it comes, put its sound 37.5 ms later against the picture every 10 minutes. The capture
// stamps tell where each block belongs. Where they stand more than a few tens of milliseconds
// past the file's end, sound was lost (a starved or stalled sound server), and that much
// silence goes in; smaller, lasting differences are the two clocks parting, and the file is
// kept on the stamps by leaving out or doubling single frames, spread through the blocks, at
// most one in every thousand. A stamp wanders by a few milliseconds from read to read, so the
// frames follow the stamps' average over a couple of seconds, not each stamp.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ravik_core {

class SoundPlacer {
 public:
  // A block stamped later than the file reaches by more than this was preceded by sound the
  // source lost.
  static constexpr double LOST_AFTER_S = 0.05;
  // Frames are changed once the stamps' average stands this far from the file's end, until
  // it is back within the second figure: wandering stamps seldom move the average that far.
  static constexpr double CHANGE_FROM_S = 0.00075;
  static constexpr double CHANGE_UNTIL_S = 0.00025;
  // How long the stamps are averaged over.
  static constexpr double AVERAGED_OVER_S = 2.0;
  // At most one frame in this many is left out or doubled.
  static constexpr std::int64_t FRAMES_PER_CHANGE = 1000;

  // What to do with one block: `silence` frames before it, then its frames with `change`
  // frames doubled (positive) or left out (negative).
  struct Fit {
    std::int64_t silence = 0;
    std::int64_t change = 0;
  };

  // `t0` is when the file's first frame was captured, on the recording clock.
  SoundPlacer(double t0, int rate) : t0_(t0), rate_(rate) {}

  // Places a block of `frames` frames whose first frame was captured at `captured_at` (none:
  // the source cannot tell), after `missing_before` frames the source says it left out (which
  // the caller writes as silence). The file then reaches further by missing_before + silence
  // + frames + change frames.
  Fit place(std::optional<double> captured_at, std::int64_t missing_before, std::int64_t frames);

  // Frames the file holds.
  std::int64_t frames() const { return written_; }

 private:
  double t0_;
  int rate_;
  std::int64_t written_ = 0;
  double average_s_ = 0;
  bool stamped_before_ = false;
  bool changing_ = false;
  std::int64_t allowance_ = 0;  // frames that count towards the next change
};

// Doubles (change > 0) or leaves out (change < 0) |change| frames of `samples` (frames ×
// channels, interleaved), spread evenly through them.
void change_frames(std::vector<float>& samples, int channels, std::int64_t change);

}  // namespace ravik_core
