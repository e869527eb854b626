// An MP4 file written while the recording goes on, laid out as the finished video will be:
// the file type, room kept for the movie (a free box), then the samples' box, which grows as
// samples are added. At the end the movie goes into the room, so that it still comes before
// the samples and the video plays while it downloads, and the rest of the room stays a free
// box. Room that turns out too small is made larger while recording: the samples are copied
// further along, into a new file, with half as much room again as asked for, so that copying
// costs about as much again as the samples over a recording of any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace ravik_core {

class GrowingMp4 {
 public:
  // Creates the file "<stem><n>.mp4" in `folder` (n counting the copies made), with `room`
  // bytes kept for the movie. Throws std::runtime_error when it cannot be written.
  GrowingMp4(std::string folder, std::string stem, std::uint64_t room);
  // Closes the file and leaves it where it is.
  ~GrowingMp4();
  GrowingMp4(const GrowingMp4&) = delete;
  GrowingMp4& operator=(const GrowingMp4&) = delete;

  // Adds bytes to the samples. Throws std::runtime_error when the file cannot be written.
  void append(const char* data, std::size_t size);
  std::uint64_t data_size() const { return data_size_; }
  // Where the first byte of the samples lies in the file.
  std::uint64_t data_at() const;
  std::uint64_t room() const { return room_; }
  // Makes the room at least `bytes` large (see above). Throws std::runtime_error.
  void make_room(std::uint64_t bytes);
  // Puts `movie` into the room, sets the samples' box to its size and closes the file; false
  // (the file closed, as it was) when the movie does not fit. Throws std::runtime_error when
  // the file cannot be written.
  bool finish(const std::string& movie);
  // The file's path as it is now.
  const std::string& path() const { return path_; }

 private:
  std::string next_path();
  // Starts a file with `room` bytes of room; the samples follow.
  void begin(std::uint64_t room);
  void check(const char* what) const;

  const std::string folder_;
  const std::string stem_;
  int copies_ = 0;
  std::string path_;
  std::ofstream file_;
  std::uint64_t room_ = 0;
  std::uint64_t data_size_ = 0;
};

}  // namespace ravik_core
