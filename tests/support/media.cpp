/*
 * Makes small test clips with the real ffmpeg and measures what a media file holds, by running
 * child processes and reading their output. Runs that need only success go through ffmpeg_ok;
 * those whose output matters go through run_to_end, which collects both streams and the exit
 * status. The measuring functions then parse the banner text from the error output, or raw samples
 * and pixels from the standard output. Calls share no state in memory.
 */
#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <regex>
#include <thread>

#include "core/paths.h"
#include "core/runner.h"
#include "platform/process.h"

namespace ravik_test {

void ffmpeg_ok(const std::vector<std::string>& args) {
  // With -y an existing output file is overwritten without a question.
  std::vector<std::string> cmd{ravik_core::ffmpeg_path(), "-hide_banner", "-loglevel", "error",
                               "-y"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  ravik_core::CommandResult result = ravik_core::run(cmd, 120);
  // A fatal assertion returns from this function only, so the caller carries on after a failure.
  ASSERT_TRUE(result.ok) << result.error;
}

// Width and height must be even, since libx264 refuses odd sizes in yuv420p. At 5 frames per
// second, 2 seconds make 10 frames.
void make_video(const std::string& path, int w, int h, double seconds) {
  ffmpeg_ok({"-f", "lavfi", "-i",
             "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
                 ":rate=5:duration=" + std::to_string(seconds),
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
}

namespace {

// Runs `cmd` (the program first) to its end: its exit status and both outputs.
FfmpegRun run_to_end(const std::vector<std::string>& cmd) {
  platform::ChildOptions options;
  options.stdout_mode = platform::StdStream::pipe;
  options.stderr_mode = platform::StdStream::pipe;
  auto child = platform::ChildProcess::start(cmd, options);
  FfmpegRun run;
  // Both pipes at once: a child that fills the one not being read would wait forever.
  std::thread drain([&run, pipe = child.take_stderr()]() mutable { run.err = pipe.read_to_end(); });
  run.out = child.take_stdout().read_to_end();
  // The thread writes into the local `run`, so it must have ended before `run` is returned.
  drain.join();
  run.status = child.wait();
  return run;
}

}  // namespace

FfmpegRun run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> cmd{ravik_core::ffmpeg_path(), "-hide_banner"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return run_to_end(cmd);
}

// Without an output file ffmpeg exits with an error after describing the input, so the status is
// deliberately not looked at.
std::string ffmpeg_banner(const std::string& path) {
  return run_ffmpeg({"-i", path}).err;
}

std::pair<int, int> video_size(const std::string& path) {
  // The size must follow a comma and a space, which steps over a codec tag such as "avc1 /
  // 0x31637661"; "Video: h264, yuv420p, 320x240" gives {320, 240}.
  static const std::regex SIZE(R"(Video: [^\n]*?, (\d+)x(\d+))");
  std::string banner = ffmpeg_banner(path);
  std::smatch match;
  if (!std::regex_search(banner, match, SIZE)) return {0, 0};
  return {std::stoi(match[1]), std::stoi(match[2])};
}

std::string ffmpeg_stdout(const std::vector<std::string>& args) {
  std::vector<std::string> quiet{"-loglevel", "error"};
  quiet.insert(quiet.end(), args.begin(), args.end());
  FfmpegRun run = run_ffmpeg(quiet);
  // Not fatal: the output collected so far is still returned after the failure is noted.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

std::string ffprobe_stdout(const std::vector<std::string>& args) {
  const std::filesystem::path ff = ravik_core::ffmpeg_path();
  std::vector<std::string> cmd{(ff.parent_path() / "ffprobe").string(), "-v", "error"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  FfmpegRun run = run_to_end(cmd);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

void make_video_of_size(const std::string& path, std::uintmax_t bytes) {
  const std::string frame = path + ".frame.mkv";
  // No SEI with the encoder's settings and no metadata: the frame alone is about 550 bytes.
  ffmpeg_ok({"-f", "lavfi", "-i", "color=c=red:size=16x16:rate=30", "-frames:v", "1", "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-bsf:v",
             "filter_units=remove_types=6", "-fflags", "+bitexact", "-map_metadata", "-1", frame});
  std::ifstream in(frame, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::remove(frame.c_str());
  // A top-level Void element (ID 0xEC, two-byte size) fills the rest; readers skip it.
  ASSERT_LE(data.size() + 3, bytes);
  // The Void header takes 3 bytes: a 550-byte frame file padded to 600 gets a fill of 47.
  std::uintmax_t fill = bytes - data.size() - 3;
  // A two-byte size has 14 value bits, and all ones is reserved for an unknown size, so the
  // largest fill is 16382.
  ASSERT_LT(fill, 0x3FFFu);
  data += static_cast<char>(0xEC);
  // The 0x40 bit marks a two-byte size. A fill of 1000 (0x3E8) is written as 0x43 0xE8.
  data += static_cast<char>(0x40 | (fill >> 8));
  data += static_cast<char>(fill & 0xFF);
  data.append(fill, '\0');
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

std::vector<std::int16_t> decode_mono_audio(const std::string& path) {
  // Asked first because ffmpeg fails when it has no stream to write, which would fail the test.
  if (ffmpeg_banner(path).find("Audio:") == std::string::npos) return {};
  std::string raw =
      ffmpeg_stdout({"-i", path, "-vn", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
  std::vector<std::int16_t> samples(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Low byte first; going through unsigned char stops sign extension from spoiling the high
    // byte. Bytes 0x00 0x80 give -32768.
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                           static_cast<unsigned char>(raw[2 * i + 1]) << 8);
  }
  return samples;
}

double tone_share(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to,
                  double frequency) {
  to = std::min(to, samples.size());
  if (from >= to) return 0;
  // Goertzel filter against the plain energy of the span.
  const double w = 2 * std::numbers::pi * frequency / 48000.0;
  // The filter resolves about 48000 / n Hz over n samples: 4800 samples tell tones 10 Hz apart.
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (std::size_t i = from; i < to; ++i) {
    double x = samples[i];
    energy += x * x;
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // Pure silence has no energy to divide by.
  if (energy <= 0) return 0;
  // For amplitude 1000 over 48000 samples of whole cycles, energy is 2.4e10 and power 5.76e14, so
  // the share comes to 1.
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  const double n = static_cast<double>(to - from);
  // A pure sine of amplitude A gives power (A n / 2)^2 and energy A^2 n / 2.
  return power / (energy * n / 2);
}

// Scaling to one pixel with area averaging lets ffmpeg compute the mean; the result is empty when
// no frame came out.
std::vector<int> mean_colour(const std::string& path, double at_s) {
  std::string rgb =
      ffmpeg_stdout({"-ss", std::to_string(at_s), "-i", path, "-frames:v", "1", "-vf",
                     "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  if (rgb.size() < 3) return {};
  return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
          static_cast<unsigned char>(rgb[2])};
}

}  // namespace ravik_test
