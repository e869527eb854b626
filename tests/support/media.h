// Small media fixtures made by the real ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ravik_test {

// Runs ffmpeg with the arguments (found as the program would find it) and fails the calling
// test when it does not succeed.
void ffmpeg_ok(const std::vector<std::string>& args);

// A short H.264 video from lavfi's test pattern: `seconds` long, w×h, 5 frames per second.
void make_video(const std::string& path, int w, int h, double seconds);

// One run of ffmpeg (found as the program would find it, "-hide_banner" first): its exit
// status and both of its outputs, each read to the end.
struct FfmpegRun {
  int status = -1;
  std::string out;
  std::string err;
};
FfmpegRun run_ffmpeg(const std::vector<std::string>& args);

// What ffmpeg reports about a file (its error output for "-hide_banner -i path").
std::string ffmpeg_banner(const std::string& path);

// The first video stream's width and height from the banner; {0, 0} when there is none.
std::pair<int, int> video_size(const std::string& path);

// What ffmpeg writes to its standard output for the arguments (found as the program would
// find it); fails the calling test when it does not succeed.
std::string ffmpeg_stdout(const std::vector<std::string>& args);

// What ffprobe (beside the ffmpeg the program finds) writes to its standard output for the
// arguments; fails the calling test when it does not succeed.
std::string ffprobe_stdout(const std::vector<std::string>& args);

// A playable one-frame Matroska video of exactly `bytes` bytes (at least 600): a tiny H.264
// frame, padded with a Matroska "Void" element.
void make_video_of_size(const std::string& path, std::uintmax_t bytes);

// The file's first sound stream decoded to mono 16-bit samples at 48000 Hz; empty when it has
// none.
std::vector<std::int16_t> decode_mono_audio(const std::string& path);

// The power of one frequency in samples [from, to) of 48000 Hz audio, relative to the power of
// the whole span (1.0: a pure tone of that frequency; near 0: none of it).
double tone_share(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to,
                  double frequency);

// The mean red, green and blue (0..255) of the video frame nearest `at_s` seconds.
std::vector<int> mean_colour(const std::string& path, double at_s);

}  // namespace ravik_test
