// What a capture's error output tells the recorder: the moment ffmpeg's first marker ("Press
// [q]" or "frame=") appeared, the moment of the first video frame when ffmpeg states it, the
// moment ffmpeg took the "q" and stopped capturing, and the tail of the output once it has
// ended, for the message of a start that failed.
//
// Why both moments: a screen grabber takes its first frame while ffmpeg probes the input,
// and the marker follows only once the encoder and the output are ready, 0.2 s to 0.5 s later
// on a busy machine. The video's timeline begins at that first frame, so sound trimmed to the
// marker would play that much early. x11grab stamps frames with the wall clock, and ffmpeg
// prints the first stamp in the input's "Duration: N/A, start: S" line; mapped onto the
// recording clock it is the video's true start. Inputs with their own time line (a test
// pattern starts at 0) give no such stamp; the marker stands in for them.
//
// At the other end, ffmpeg looks at its standard input only every 0.1 s, so frames go on
// being taken for up to that long after the "q" was sent; it prints "[q] command received"
// when it takes it. How much video the file really holds only ffmpeg knows: a capture starved
// of CPU takes fewer frames than the clock would say, and a watcher starved of CPU reads the
// "[q]" late. Its last progress line ("time=") tells, once it has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace ravik_core {

class CaptureLog {
 public:
  // The buffer is cut back to its last CUT_TO_BYTES bytes once it holds more than MAX_BYTES.
  static constexpr std::size_t MAX_BYTES = 20000;
  static constexpr std::size_t CUT_TO_BYTES = 4000;
  static constexpr std::size_t LOG_CHARS = 1500;

  // Clock reading taken right after the byte that completed the first marker; none before.
  std::optional<double> v0_real() const;
  // The first frame's time on the recording clock, from the input's wall-clock start stamp;
  // none until that line has been read, or when the input's stamps are no wall-clock times.
  std::optional<double> first_frame() const;
  // How much video ffmpeg says it has written: the time stamp of its last frame from its
  // latest progress line ("frame= … time=HH:MM:SS.cc"), the final one once it has ended. None
  // before the first such line.
  std::optional<double> video_written() const;
  // Clock reading right after ffmpeg said it took the "q"; none before.
  std::optional<double> quit_seen() const;
  // Waits at most timeout_s seconds for the output to end; true when it has.
  bool wait_for_end(double timeout_s) const;
  // The last 1500 characters of the output (UTF-8, invalid bytes as U+FFFD); none until the
  // output has ended.
  std::optional<std::string> log() const;
  // Clock reading when the output ended (ffmpeg ended or was killed); none before.
  std::optional<double> ended_at() const;

  // Internal steps of the watcher, on its thread: one more byte read at recording-clock
  // reading `now` and wall-clock time `wall_now` (seconds since 1970), and the end of the
  // output.
  void add(char byte, double now, double wall_now);
  // Bytes that arrived together, read at `now` and `wall_now`: the same as adding each.
  void add(std::string_view bytes, double now, double wall_now);
  void end();
  // Internal: how many bytes the buffer holds now.
  std::size_t buffered_bytes() const;

 private:
  void add_locked(char byte, double now, double wall_now);
  bool ends_with_marker() const;
  bool ends_with(std::string_view text) const;
  std::string_view last_line() const;
  void read_start_stamp(std::string_view line, double now, double wall_now);

  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  std::string buffer_;
  std::optional<double> quit_seen_;
  std::optional<double> v0_real_;
  bool start_line_seen_ = false;
  std::optional<double> first_frame_;
  std::optional<double> video_written_;
  std::optional<std::string> log_;
  std::optional<double> ended_at_;
};

// The line of a capture's output that names why it ended by itself (see cause_line), looking
// only at what ffmpeg wrote once it was capturing (after its first progress line, or its
// "Press [q]" line when it wrote none). Empty text when it said nothing, as when it was killed.
std::string last_error_line(const std::string& log);

// What the warning about a capture that ended by itself says: a full disk in the program's
// words, else the line that names the cause; empty text when ffmpeg said nothing.
std::string lost_capture_reason(const std::string& log);

// The watcher's thread body: reads whatever the pipe holds as soon as it arrives, never
// waiting for a block to fill, so that the first marker is timed by the read that brought the
// byte completing it, until the pipe ends (ffmpeg has ended or was killed). Never throws; a
// failing read counts as the end.
void watch_capture(platform::PipeReader pipe, std::shared_ptr<CaptureLog> log);

}  // namespace ravik_core
