// Finishing time: records the virtual desktop through the real Recorder (x11grab, and the
// computer's sound from PulseAudio), pausing evenly, then measures from the stop to the
// finished MP4 and to the moment the result dialog has what it shows (the video's length:
// known from finishing, or one more ffmpeg probe where finishing does not know it).
//
//   scripts/desktop-env -- build/bench/finish_time [--scale F]
//
// --scale F records F times the lengths below (0.1 for a quick look).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/recorder.h"
#include "core/runner.h"

namespace {

namespace fs = std::filesystem;
using ravik_core::clock_now;

constexpr double PAUSE_S = 1.0;

struct Scenario {
  double seconds;
  int pauses;
  double goal_s;  // stop → result dialog
};

void record_until(const ravik_core::Recorder& recorder, double seconds) {
  while (recorder.elapsed() < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void run(const Scenario& s, double scale, const fs::path& work) {
  ravik_core::RecorderOptions options;
  options.out_dir = (work / ("out_" + std::to_string(s.pauses))).string();
  options.sys_audio = true;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 1280, 720), options);
  recorder.start();
  const double length = s.seconds * scale;
  for (int i = 1; i <= s.pauses; ++i) {
    record_until(recorder, length * i / (s.pauses + 1));
    recorder.pause();
    std::this_thread::sleep_for(std::chrono::duration<double>(PAUSE_S));
    recorder.resume();
  }
  record_until(recorder, length);

  const double stop = clock_now();
  recorder.stop();  // finish would call it first itself; timed apart here
  const double closed = clock_now();
  const std::string video = recorder.finish();
  const double complete = clock_now();
  double duration = recorder.video_duration();
  if (duration <= 0) duration = ravik_core::probe_duration(recorder.ff(), video);
  const double result = clock_now();

  std::printf(
      "%6.1f s, %2d pauses: stop → MP4 %.2f s (closing the last segment %.2f s), stop → "
      "result %.2f s (goal %.1f s); video %.2f s of %.2f s recorded, %.1f MB, %zu warnings\n",
      length, s.pauses, complete - stop, closed - stop, result - stop, s.goal_s, duration,
      recorder.elapsed(), fs::file_size(video) / 1048576.0, recorder.errors().size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double scale = 1.0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--scale") scale = std::atof(argv[i + 1]);
  }
  const fs::path work = fs::temp_directory_path() / ("finish_time_" + std::to_string(getpid()));
  try {
    for (const Scenario& s : {Scenario{60, 5, 1.0}, Scenario{300, 10, 2.0}}) run(s, scale, work);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "finish_time: %s\n", e.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
