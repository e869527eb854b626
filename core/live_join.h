// The final video written while the recording goes on, so that a stop leaves only the last
// moments and the movie's tables to write, whatever the recording's length. Every half second
// it reads what the running segment's capture and its live sound encoder (live_sound.h) have
// written in full since, and adds those frames to a growing MP4 (growing_mp4.h) in the
// temporary folder. Once the parts are made it checks that they are the segments it read,
// with the sound it read, and then places every frame as the join in this process would
// (mp4_join.h), writes the movie and moves the file to the video's name.
//
// It is a shortcut, never the only way: whatever it does not know or cannot do (a part made
// again from the sound files, a segment taken back after its frames were written, a file it
// cannot read) makes complete() say why, and finishing joins the parts as before.
//
// Threads: one of its own; every call may come from any other thread, one at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/adts_sound.h"
#include "core/growing_mp4.h"
#include "core/h264_segment.h"
#include "core/media_tracks.h"
#include "core/parts.h"

namespace ravik_core {

class LiveJoin {
 public:
  // Starts writing in `tmp`, with `first_room` bytes kept for the movie at first (enough for
  // the first minute or so). Throws std::runtime_error when the file cannot be made.
  explicit LiveJoin(const std::string& tmp, std::uint64_t first_room = 64 * 1024);
  // Stops and lets go of every file; the growing file stays for the folder to take along.
  ~LiveJoin();
  LiveJoin(const LiveJoin&) = delete;
  LiveJoin& operator=(const LiveJoin&) = delete;

  // A segment has begun: its capture writes `video`; its live sound encoder `sound` (empty
  // when the segment has none).
  void add_segment(const std::string& video, const std::string& sound);
  // The capture writing `video` has ended: the file is complete.
  void video_closed(const std::string& video);
  // The live sound encoder writing `sound` has ended and its part took the file.
  void sound_closed(const std::string& sound);
  // The segment that writes `video` is taken back; its files may go once this returns.
  void drop_segment(const std::string& video);

  // After every part is made, its capture and its encoder ended: writes the video to
  // `final_path` from what it has read, adding the rest now. Nothing when it did, else why not
  // (nothing is then left at `final_path`).
  std::optional<std::string> complete(const std::vector<Part>& parts,
                                      const std::string& final_path);

  // Internal steps, public for tests.
  // Reads and writes what the files hold now, as its thread does every half second.
  void read_now();

 private:
  struct Entry {
    SegmentScanner picture;
    std::optional<AdtsScanner> sound;
    bool video_closed = false;
    bool sound_closed = false;
    std::size_t pictures_written = 0;
    std::size_t sounds_written = 0;
  };
  // One track's progress through the segments.
  struct TrackState {
    std::size_t entry = 0;    // the segment being written
    std::size_t samples = 0;  // samples written in all
    std::size_t keys = 0;
    std::size_t time_runs = 0;  // runs of equal durations, at most
    std::int64_t last_duration = -1;
  };

  void work();
  // Reads and writes what is there; `all_closed`: every file is complete.
  void step(bool all_closed);
  void write_pictures(bool all_closed);
  void write_sound(bool all_closed);
  void add_chunk(std::size_t track, std::size_t count, std::uint64_t offset);
  // Bytes the movie may need at most for the frames written so far.
  std::uint64_t movie_bound() const;
  // The reason complete() gives when the parts are not the segments read.
  std::optional<std::string> mismatch(const std::vector<Part>& parts) const;
  Entry* find(const std::string& video);
  void halt();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<std::string> broken_;  // why it can no longer give the video
  std::unique_ptr<GrowingMp4> file_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::string sets_;    // the picture's parameter sets, as the first segment has them
  std::string config_;  // the picture's configuration record, the same
  TrackState pictures_;
  TrackState sounds_;
  std::vector<Chunk> chunks_;
  std::thread thread_;
};

}  // namespace ravik_core
