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
// cannot read or write) makes complete() say why, and finishing joins the parts as before.
// The growing file is deleted then, at once: on a full disk the capture and that join need
// its room.
//
// Beside the growing file it keeps its journal (growing_journal.h), added to at the end of
// each step once the step's samples are handed to the system, so that recovery can make the
// video from the growing file when a crash or a power loss took more of the segments.
//
// Threads: one of its own. The recorder's calls (add_segment, video_closed, sound_closed) only
// leave a note under a lock that no reading or writing is ever done under, so that a pause, a
// resume or a stop never waits on the disk; the thread takes the notes at its next step.
// Every call may come from any other thread.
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
#include "core/growing_journal.h"
#include "core/growing_mp4.h"
#include "core/h264_segment.h"
#include "core/media_tracks.h"
#include "core/parts.h"

namespace ravik_core {

class LiveJoin {
 public:
  // The movie of a recording of up to about four minutes at 30 frames a second (under three
  // at 60: about 45 KiB a minute) fits the room kept for it, and such a video plays while it
  // downloads; a longer one's movie goes after the samples.
  static constexpr std::uint64_t FIRST_ROOM = 128 * 1024;

  // Starts writing in `tmp`, with `room` bytes kept for the movie ahead of the samples. Throws
  // std::runtime_error when the file cannot be made.
  explicit LiveJoin(const std::string& tmp, std::uint64_t room = FIRST_ROOM);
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
  // The segment that writes `video` is taken back; its files may go once this returns (it
  // waits while they are being read).
  void drop_segment(const std::string& video);

  // After every part is made, its capture and its encoder ended: writes the video to
  // `final_path` from what it has read, adding the rest now. Nothing when it did, else why not
  // (nothing is then left at `final_path`, and the growing file is gone).
  std::optional<std::string> complete(const std::vector<Part>& parts,
                                      const std::string& final_path);

  // Internal steps, public for tests.
  // Reads and writes what the files hold now, as its thread does every half second.
  void read_now();
  // The growing file.
  const std::string& path() const { return path_; }
  // Where complete() put the movie.
  std::optional<GrowingMp4::Layout> layout() const;

 private:
  // What the recorder has said of a segment.
  struct Note {
    std::string video;
    std::string sound;
    bool video_closed = false;
    bool sound_closed = false;
    bool dropped = false;
  };
  // What the thread has read of a segment; entries_[i] follows notes_[i].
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
  };

  void work();
  // Brings the entries up to the notes: new segments, closed files, segments taken back.
  void take_notes();
  // Whether the segment `entry`'s files may be opened now (not taken back); they are then held
  // until done_reading().
  bool start_reading(std::size_t entry);
  void done_reading();
  // Reads and writes what is there; `all_closed`: every file is complete.
  void step(bool all_closed);
  void write_pictures(bool all_closed);
  void write_sound(bool all_closed);
  // Records the `count` samples from `first` just added at `offset`, from segment `segment`.
  void add_chunk(std::size_t track, const Sample* first, std::size_t count, std::uint64_t offset,
                 std::size_t segment);
  // The reason complete() gives when the parts are not the segments read.
  std::optional<std::string> mismatch(const std::vector<Part>& parts) const;
  std::optional<std::string> finish(const std::vector<Part>& parts, const std::string& final_path);
  // Gives up the video for `why`, freeing the disk of the growing file.
  std::string give_up(std::string why);
  void halt();

  const std::string path_;

  // The notes, under their own lock.
  mutable std::mutex notes_mutex_;
  std::condition_variable wake_;
  std::condition_variable let_go_;  // the segment being read is let go
  bool stopping_ = false;
  std::vector<Note> notes_;
  std::optional<std::size_t> reading_;  // the segment whose files are open

  // What the reading and writing use, under the step's lock (the thread, or complete()).
  mutable std::mutex step_mutex_;
  std::optional<std::string> broken_;  // why it can no longer give the video
  std::unique_ptr<GrowingMp4> file_;
  std::unique_ptr<JournalWriter> journal_;  // what file_ holds, for a recording cut short
  std::optional<GrowingMp4::Layout> layout_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::string sets_;           // the picture's parameter sets, as the first segment has them
  std::string config_;         // the picture's configuration record, the same
  std::uint64_t unit_ns_ = 0;  // and its time unit and size
  int width_ = 0;
  int height_ = 0;
  TrackState pictures_;
  TrackState sounds_;
  std::vector<Chunk> chunks_;
  std::thread thread_;
};

}  // namespace ravik_core
