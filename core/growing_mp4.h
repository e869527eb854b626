// An MP4 file written while the recording goes on, laid out as the finished video will be:
// the file type, room kept for the movie (a free box), then the samples' box, which grows as
// samples are added. At the end the movie goes into the room when it fits, so that it comes
// before the samples and the video plays while it downloads, and the rest of the room stays a
// free box; a movie that has outgrown the room goes after the samples instead, and the room
// stays a free box. Every byte is written once: samples are never copied to make room, which
// over a long recording would write the video again and keep the disk busy for seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace ravik_core {

class GrowingMp4 {
 public:
  // Creates the file `path` with `room` bytes kept for the movie (at least a free box's
  // header). Throws std::runtime_error when it cannot be written.
  GrowingMp4(std::string path, std::uint64_t room);
  // Opens the file `path` such a writer with `room` left unfinished (a recording cut short),
  // cut to its first `kept` bytes of samples, to be finished now. Throws std::runtime_error
  // when it cannot be written.
  GrowingMp4(std::string path, std::uint64_t room, std::uint64_t kept);
  // Closes the file and leaves it where it is.
  ~GrowingMp4();
  GrowingMp4(const GrowingMp4&) = delete;
  GrowingMp4& operator=(const GrowingMp4&) = delete;

  // Adds bytes to the samples. Throws std::runtime_error when the file cannot be written.
  void append(const char* data, std::size_t size);
  // Hands what was appended to the system, so that a record of it may follow. Throws
  // std::runtime_error when the file cannot be written.
  void flush();
  std::uint64_t data_size() const { return data_size_; }
  // Where the first byte of the samples lies in the file; in a file with `room` kept.
  std::uint64_t data_at() const { return data_at(room_); }
  static std::uint64_t data_at(std::uint64_t room);
  std::uint64_t room() const { return room_; }

  enum class Layout { movie_first, movie_last };
  // Puts `movie` into the room when it fits, else after the samples; sets the samples' box to
  // its size and closes the file. Throws std::runtime_error when the file cannot be written.
  Layout finish(const std::string& movie);
  // Closes the file and deletes it, so that what it took is free again (a full disk: the
  // capture needs the room more than this file does). Never throws.
  void discard();
  const std::string& path() const { return path_; }

 private:
  void check(const char* what) const;
  void write_at(std::uint64_t at, const std::string& bytes);

  const std::string path_;
  std::ofstream file_;
  std::uint64_t room_ = 0;
  std::uint64_t data_size_ = 0;
};

}  // namespace ravik_core
