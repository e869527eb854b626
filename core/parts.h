// One closed segment turned into its share of the final video: its picture copied into an MP4
// part, and its sound encoded once, to the length of that picture, into an ADTS file. The
// parts' sound files are later put end to end as one AAC stream (ADTS frames simply follow one
// another), and the pictures joined by stream copy. So the finished video carries one AAC
// encoder delay in all rather than one per part, and each part's sound is placed to within half
// an AAC frame (about 11 ms) of its picture, however many parts there are.
//
// Parts are made one after another, each from where the ones before it left the picture and
// the sound (the timeline). `PartQueue` makes them on a thread of its own while the next
// segment records; finishing takes what it made, or makes a part itself when its inputs or its
// place have changed since.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"

namespace ravik_core {

class LiveSound;

constexpr std::int64_t SOUND_RATE = 48000;
// Samples per AAC frame; also the encoder's delay: its first frame decodes to silence.
constexpr std::int64_t AAC_FRAME = 1024;

// How far the joined picture and sound reach after the parts made so far, in samples at
// 48000 Hz.
struct Timeline {
  std::int64_t video = 0;
  std::int64_t sound = 0;
  bool operator==(const Timeline&) const = default;
};

// What one segment's part is made from.
struct PartInputs {
  std::size_t number = 0;         // the segment's number, from 1
  std::string video;              // the segment's video file
  std::vector<AudioPart> audios;  // the sound files that take part, with their trims
  bool with_sound = false;        // a sound source was switched on: the part gets a sound file,
                                  // silence when it has no sound files
  bool last = false;              // no part follows it
  bool hold_picture = false;      // the picture's last frame lasts as long as the sound files
                                  // go on past it (a recording cut short)
};

// A file's size and time of its last change; nothing when it does not exist.
struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t time = 0;  // the system's own units
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stamp_of(const std::string& path);

// Everything a made part depends on: it can be used while all of this is still the same.
struct PartKey {
  PartInputs inputs;
  std::vector<std::optional<FileStamp>> files;  // the video's, then each sound file's
  Timeline before;
};
PartKey part_key(const PartInputs& inputs, Timeline before);
bool same_part(const PartKey& a, const PartKey& b);

struct Part {
  bool made = false;                  // false: skipped (no video worth keeping) or dropped
  std::size_t number = 0;             // the segment's number
  std::string recorded;               // the segment's video file, as the capture wrote it
  std::string video;                  // the MP4 part ("p" + number + ".mp4"), or the segment's
                                      // video itself when as_recorded
  bool as_recorded = false;           // the picture is joined from the segment's own file
  std::string sound;                  // its sound ("a" + number + ".aac", or the live sound's
                                      // own file), empty when it has none
  bool real_sound = false;            // the sound came from sound files, not from silence alone
  Timeline before;                    // where the parts before it reach
  Timeline after;                     // the timeline with this part added
  std::vector<std::string> warnings;  // for the recorder's warnings, in order
};

// Makes the part of `inputs` in `tmp`, placed after parts that reach `before`:
// - a video missing or under 1000 bytes: skipped, no warning;
// - a picture that cannot be copied: dropped, with the last 300 characters of ffmpeg's text;
// - sound that cannot be made from the sound files: "Səs birləşdirilmədi: " + the last 200
//   characters of ffmpeg's text, and silence in its place.
Part make_part(const std::string& ff, const std::string& tmp, const PartInputs& inputs,
               Timeline before);
// The same, taking the sound from `live` (encoded while the segment recorded) when it can
// give it for this part; from the sound files when it cannot. The last part (inputs.last) with
// a live sound keeps its picture in the segment's file, read by the join as it is. Whatever
// becomes of the part (skipped, dropped, no room for sound, made), `live` has ended when this
// returns: its encoder and its sound files are let go of.
Part make_part(const std::string& ff, const std::string& tmp, const PartInputs& inputs,
               Timeline before, LiveSound* live);

// Joins made parts (in order) into `final_path` by stream copy, with their sound files end
// to end as its sound when any part's sound came from sound files; the only part without such
// sound is moved there instead. The join is done in this process (mp4_join.h) when it knows
// the parts' files; else by ffmpeg, which gives the last 300 characters of its text when the
// join fails, and which writes "list.txt" (and "sound.aac") in `tmp`; throws UserError, in the
// user's words with the system's code, when a file there cannot be written or the part cannot
// be moved.
std::optional<std::string> join_parts(const std::string& ff, const std::string& tmp,
                                      const std::vector<Part>& parts,
                                      const std::string& final_path);

// The join by ffmpeg's concat demuxer alone, as join_parts does it when the parts' files are
// not all of a kind the join in this process knows. When some parts' pictures are segments
// kept as recorded and others MP4 parts, the segments are copied into MP4 parts first
// ("p" + number + ".mp4").
std::optional<std::string> join_by_ffmpeg(const std::string& ff, const std::string& tmp,
                                          const std::vector<Part>& parts,
                                          const std::string& final_path);

// Internal step of make_part: where a part's sound begins in its sound files (`skip`, samples
// past the trim; negative: silence first) and how long it is, so that the sound files' sample
// at the picture's start lands at the picture's start, and the sound after it ends within half
// a frame of the picture's end `video_end`.
struct SoundPlan {
  std::int64_t skip = 0;
  std::int64_t length = 0;
};
SoundPlan plan_sound(Timeline before, std::int64_t video_end);

// Makes parts on a thread of its own, in the order they are handed in, each after the one
// before it.
class PartQueue {
 public:
  using Maker = std::function<Part(const PartInputs&, Timeline)>;
  explicit PartQueue(Maker make);
  // Waits for the part being made, drops the rest.
  ~PartQueue();
  PartQueue(const PartQueue&) = delete;
  PartQueue& operator=(const PartQueue&) = delete;

  // Queues a part; parts must come in segment order.
  void add(PartInputs inputs);
  // The part made for `key`, once made (waits while it is queued or being made); nothing when
  // none was queued for its number or it was made from other inputs or another place.
  std::optional<Part> take(const PartKey& key);
  // Drops what is queued and waits for the part being made.
  void stop();
  // Where the picture and the sound reach after part `number` made here (and after no part
  // for 0); nothing until it is made, or when it is to be made again by finishing.
  std::optional<Timeline> after(std::size_t number);

 private:
  void work();

  Maker make_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PartInputs> queued_;
  std::optional<std::size_t> making_;  // the number being made
  std::map<std::size_t, std::pair<PartKey, Part>> made_;
  Timeline last_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ravik_core
