#include "tests/support/media.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/paths.h"
#include "core/runner.h"
#include "platform/process.h"

namespace ravik_test {

void ffmpeg_ok(const std::vector<std::string>& args) {
  std::vector<std::string> cmd{ravik_core::ffmpeg_path(), "-hide_banner", "-loglevel", "error",
                               "-y"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  ravik_core::CommandResult result = ravik_core::run(cmd, 120);
  ASSERT_TRUE(result.ok) << result.error;
}

void make_video(const std::string& path, int w, int h, double seconds) {
  ffmpeg_ok({"-f", "lavfi", "-i",
             "testsrc=size=" + std::to_string(w) + "x" + std::to_string(h) +
                 ":rate=5:duration=" + std::to_string(seconds),
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
}

std::string ffmpeg_banner(const std::string& path) {
  platform::ChildOptions options;
  options.stderr_mode = platform::StdStream::pipe;
  auto child = platform::ChildProcess::start(
      {ravik_core::ffmpeg_path(), "-hide_banner", "-i", path}, options);
  std::string banner = child.take_stderr().read_to_end();
  child.wait();
  return banner;
}

std::pair<int, int> video_size(const std::string& path) {
  static const std::regex SIZE(R"(Video: [^\n]*?, (\d+)x(\d+))");
  std::string banner = ffmpeg_banner(path);
  std::smatch match;
  if (!std::regex_search(banner, match, SIZE)) return {0, 0};
  return {std::stoi(match[1]), std::stoi(match[2])};
}

}  // namespace ravik_test
