// Small media fixtures made by the real ffmpeg.
#pragma once

#include <string>
#include <vector>

namespace ravik_test {

// Runs ffmpeg with the arguments (found as the program would find it) and fails the calling
// test when it does not succeed.
void ffmpeg_ok(const std::vector<std::string>& args);

// A short H.264 video from lavfi's test pattern: `seconds` long, w×h, 5 frames per second.
void make_video(const std::string& path, int w, int h, double seconds);

// What ffmpeg reports about a file (its error output for "-hide_banner -i path").
std::string ffmpeg_banner(const std::string& path);

// The first video stream's width and height from the banner; {0, 0} when there is none.
std::pair<int, int> video_size(const std::string& path);

}  // namespace ravik_test
