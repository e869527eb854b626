// Pauses and resumes: records the virtual desktop through the real Recorder (x11grab, the
// computer's sound and the microphone from PulseAudio), pressing pause and resume on a fixed
// rhythm as a user would, and prints
//   - the time lost per resume: how much shorter the video is than the time between each
//     start or resume press and the pause press after it, per segment;
//   - after the first cycle (what a running segment holds) and every 30 cycles, this
//     process's children (the capture, the live sound encoders, part runs) and its open files,
//     against the count before the recording began.
//
//   scripts/desktop-env -- build/bench/pauses [--cycles N] [--segment S] [--pause S] [--busy N]
//
// --cycles N pauses and resumes N times (30); --segment S records S seconds between a press
// and the next pause (1); --pause S stays paused S seconds (1); --busy N keeps N threads
// spinning in a process of their own meanwhile (8 keeps every core of this machine busy).
#include <sys/types.h>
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

namespace {

namespace fs = std::filesystem;
using ravik_core::clock_now;

constexpr int REPORT_EVERY = 30;
// The goals of the time lost per resume.
constexpr double LOST_GOAL_IDLE_S = 0.1;
constexpr double LOST_GOAL_BUSY_S = 0.25;

std::int64_t busy_pid = 0;

void sleep_until(double t) {
  const double now = clock_now();
  if (t > now) std::this_thread::sleep_for(std::chrono::duration<double>(t - now));
}

std::string command_line_of(const fs::path& process) {
  std::ifstream file(process / "cmdline", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// What a child of the recorder is, from its command line.
std::string kind_of(const std::string& command) {
  if (command.find("x11grab") != std::string::npos) return "capture";
  if (command.find("pipe:0") != std::string::npos) return "live sound encoder";
  return "other run";
}

// This process's children by kind (the spinning process left out).
std::map<std::string, int> children() {
  std::map<std::string, int> kinds;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent != getpid() || std::stoll(name) == busy_pid || state == "Z") continue;
    ++kinds[kind_of(command_line_of(entry.path()))];
  }
  return kinds;
}

int open_files() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

void report_children(int cycle, int files_before) {
  int total = 0;
  std::string kinds;
  for (const auto& [kind, count] : children()) {
    total += count;
    kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  }
  std::printf(
      "after %3d cycles: %2d children (%s), %3d open files (%d before the start; goal: as after "
      "the first cycle); load %s\n",
      cycle, total, kinds.empty() ? "none" : kinds.c_str(), open_files(), files_before,
      ravik_bench::load_text().c_str());
  std::fflush(stdout);
}

struct Options {
  int cycles = 30;
  double segment_s = 1;
  double pause_s = 1;
  int busy = 0;
};

int run(const Options& o, const fs::path& work) {
  const int files_before = open_files();
  ravik_core::RecorderOptions options;
  options.out_dir = (work / "out").string();
  options.sys_audio = true;
  options.mic = true;
  ravik_core::Recorder recorder(ravik_core::Area::rect(0, 0, 1280, 720), options);
  double pressed = clock_now();
  double meant = 0;  // seconds between each press and the pause press after it
  double slowest_resume = 0;
  recorder.start();
  for (int cycle = 1; cycle <= o.cycles; ++cycle) {
    sleep_until(pressed + o.segment_s);
    // The second segment's figures are what a running segment holds after a pause.
    if (cycle == 1 || cycle % REPORT_EVERY == 0) report_children(cycle, files_before);
    const double pause_pressed = clock_now();
    meant += pause_pressed - pressed;
    recorder.pause();
    sleep_until(pause_pressed + o.pause_s);
    pressed = clock_now();
    recorder.resume();
    slowest_resume = std::max(slowest_resume, clock_now() - pressed);
  }
  sleep_until(pressed + o.segment_s);
  meant += clock_now() - pressed;
  const std::string load_at_stop = ravik_bench::load_text();
  recorder.finish();
  const int segments = o.cycles + 1;
  const double video = recorder.video_duration();
  const double lost = (meant - video) / segments;
  const double goal = o.busy > 0 ? LOST_GOAL_BUSY_S : LOST_GOAL_IDLE_S;
  std::printf(
      "%d segments of %.1f s, paused %.1f s between them%s: video %.2f s of %.2f s between the "
      "presses; lost per resume %.3f s (goal %.2f s); slowest resume %.2f s; %zu warnings; load "
      "%s at the stop\n",
      segments, o.segment_s, o.pause_s,
      o.busy > 0 ? (", " + std::to_string(o.busy) + " spinning threads").c_str() : "", video, meant,
      lost, goal, slowest_resume, recorder.errors().size(), load_at_stop.c_str());
  for (const std::string& warning : recorder.errors())
    std::printf("  warning: %s\n", warning.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == ravik_bench::BURN_ARGUMENT)
    return ravik_bench::burn(std::atoi(argv[2]));
  Options o;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cycles") o.cycles = std::atoi(argv[i + 1]);
    if (arg == "--segment") o.segment_s = std::atof(argv[i + 1]);
    if (arg == "--pause") o.pause_s = std::atof(argv[i + 1]);
    if (arg == "--busy") o.busy = std::atoi(argv[i + 1]);
  }
  ravik_bench::BusyCores busy(o.busy);
  busy_pid = busy.pid();
  const fs::path work = fs::temp_directory_path() / ("pauses_" + std::to_string(getpid()));
  int status = 1;
  try {
    status = run(o, work);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pauses: %s\n", e.what());
  }
  fs::remove_all(work);
  return status;
}
