// What finishing reads back from the files its own ffmpeg runs wrote: an MP4's length from its
// movie header, and the frames of an ADTS sound file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ravik_core {

// An MP4's length as its movie header ("mvhd") gives it: the number the reader of a join list
// uses to place the next part. Nothing when the file cannot be read or holds no movie header.
struct Mp4Length {
  std::uint64_t units = 0;
  std::uint32_t per_second = 0;  // the movie's time scale
};
std::optional<Mp4Length> mp4_length(const std::string& path);

// Whether the MP4 file at `path` is a whole video: every box of the file complete up to its
// end, a movie, and a picture track with at least one frame. What a write cut short or a power
// loss leaves (nothing, a file that ends inside a box, a movie that never came) is not.
bool is_whole_video(const std::string& path);

// A Matroska file's length in seconds, as its segment information gives it (the duration in
// units of its time-code scale), which ffmpeg writes when it closes the file. Nothing when the
// file cannot be read, is no Matroska file or carries no duration (a capture that was killed).
std::optional<double> mkv_duration_s(const std::string& path);

// The number of AAC frames in an ADTS file; nothing when the file cannot be read or is no
// clean sequence of ADTS frames.
std::optional<std::int64_t> adts_frames(const std::string& path);

// Appends the whole file `from` to the file `to` (created when missing). Throws UserError (a
// full disk, or a folder that cannot be written, with the system's code) when either cannot be
// used.
void append_file(const std::string& from, const std::string& to);

}  // namespace ravik_core
