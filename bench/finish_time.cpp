// Finishing time: records the virtual desktop through the real Recorder (x11grab, and the
// computer's sound from PulseAudio), pausing evenly or not at all, then measures from the stop
// to the finished MP4 and to the moment the result dialog has what it shows (the video's
// length: known from finishing, or one more ffmpeg probe where finishing does not know it),
// and the processor time spent after the stop (this process and its ffmpeg runs), up to the
// result and again once the temporary folder, removed after the result, is gone.
//
//   scripts/desktop-env -- build/bench/finish_time [--scale F] [--only N] [--busy N]
//
// --scale F records F times the lengths below (0.1 for a quick look); --only N runs the N-th
// scenario alone (from 1), so that the long ones can run side by side; --busy N keeps N threads
// spinning in a process of their own meanwhile (every core busy), which the processor time
// after the stop leaves out.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/busy_cores.h"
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

// The goals: 0.5 s at any length, pauses or not.
const std::vector<Scenario> SCENARIOS = {
    {60, 0, 0.5}, {600, 0, 0.5}, {1800, 0, 0.5}, {60, 5, 0.5}, {300, 10, 0.5},
};

void record_until(const ravik_core::Recorder& recorder, double seconds) {
  while (recorder.elapsed() < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double rusage_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The spinning process of --busy, whose time is none of the recorder's.
std::int64_t busy_pid = 0;

// The processor time each child of this process has used so far, by process id (the spinning
// process left out).
std::map<int, double> children_cpu() {
  std::map<int, double> result;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // Fields after the command's closing parenthesis: state, ppid, …, utime (14), stime (15).
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    if (fields.size() < 13 || std::stoi(fields[1]) != getpid() || std::stoi(name) == busy_pid)
      continue;
    result[std::stoi(name)] = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
  }
  return result;
}

// Processor time from now on: this process, and its children, less what those still running
// now had used already.
class CpuFromNow {
 public:
  CpuFromNow()
      : self_(rusage_seconds(RUSAGE_SELF)),
        reaped_(rusage_seconds(RUSAGE_CHILDREN)),
        running_(children_cpu()) {}
  double seconds() const {
    double used = rusage_seconds(RUSAGE_SELF) - self_ + rusage_seconds(RUSAGE_CHILDREN) - reaped_;
    const std::map<int, double> now = children_cpu();
    for (const auto& [pid, cpu] : running_) {
      // Reaped since (counted whole in RUSAGE_CHILDREN), or still running (not counted there).
      auto still = now.find(pid);
      used += still == now.end() ? -cpu : still->second - cpu;
    }
    return used;
  }

 private:
  double self_;
  double reaped_;
  std::map<int, double> running_;
};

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

  const std::string load_at_stop = ravik_bench::load_text();
  // How much of the last segment's sound the live encoder had taken when the stop came.
  const auto& last = *recorder.segments().back();
  const double live_s = last.live ? last.live->sent_s() : 0;
  const CpuFromNow cpu;
  const double stop = clock_now();
  recorder.stop();  // finish would call it first itself; timed apart here
  const double closed = clock_now();
  // The result dialog opens once the video is in place; the temporary folder is removed
  // meanwhile.
  double complete = 0;
  double duration = 0;
  double result = 0;
  double cpu_s = 0;
  const std::string video = recorder.finish({}, [&](const std::string& made) {
    complete = clock_now();
    duration = recorder.video_duration();
    if (duration <= 0) duration = ravik_core::probe_duration(recorder.ff(), made);
    result = clock_now();
    cpu_s = cpu.seconds();
  });
  const double removed = clock_now();
  const double cpu_with_removal_s = cpu.seconds();

  std::printf(
      "%7.1f s, %2d pauses: stop → MP4 %.2f s (closing the last segment %.2f s), stop → "
      "result %.2f s (goal %.1f s), processor time after the stop %.2f s (goal 0.2 s); "
      "temporary folder removed %.2f s after the result, processor time after the stop with "
      "it %.2f s; video %.2f s of %.2f s recorded, %.1f MB, %zu warnings; last segment's sound "
      "encoded before the stop ≈ %.0f s; load %s at the stop\n",
      length, s.pauses, complete - stop, closed - stop, result - stop, s.goal_s, cpu_s,
      removed - result, cpu_with_removal_s, duration, recorder.elapsed(),
      fs::file_size(video) / 1048576.0, recorder.errors().size(), live_s, load_at_stop.c_str());
  const std::optional<std::string> refusal = recorder.live_join_refusal();
  std::printf("  video written while recording: %s\n",
              refusal ? ("no, joined after the stop (" + *refusal + ")").c_str() : "yes");
  for (const std::string& warning : recorder.errors())
    std::printf("  warning: %s\n", warning.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == ravik_bench::BURN_ARGUMENT)
    return ravik_bench::burn(std::atoi(argv[2]));
  double scale = 1.0;
  int only = 0;
  int busy_threads = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--scale") scale = std::atof(argv[i + 1]);
    if (std::string(argv[i]) == "--only") only = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--busy") busy_threads = std::atoi(argv[i + 1]);
  }
  ravik_bench::BusyCores busy(busy_threads);
  busy_pid = busy.pid();
  const fs::path work = fs::temp_directory_path() / ("finish_time_" + std::to_string(getpid()));
  try {
    for (std::size_t i = 0; i < SCENARIOS.size(); ++i) {
      if (only == 0 || static_cast<std::size_t>(only) == i + 1) run(SCENARIOS[i], scale, work);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "finish_time: %s\n", e.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
