// The video written while recording (core/live_join.h), fed at full speed: what it writes to
// the disk against the video it gives, and how long a pause, a resume or a stop waits on it.
//
//   build/bench/growing_video [--minutes M] [--segments K] [--folder DIR] [--keep]
//
// A 10-second clip (1280x720 at 60 frames a second, about 4 Mbit/s, a key frame every 2 s, and
// AAC sound) is made once; each of K segments is then that clip looped by stream copy into a
// Matroska file laid out as the capture writes it, and its sound into an ADTS file as the live
// encoder writes it, as fast as the disk takes them, while a LiveJoin reads them every half
// second as it does while recording. M minutes of video in all (30 by default; 180 makes a
// video past 4 GB). Meanwhile another thread asks the live join what a pause, a resume and a
// stop ask it, every 5 ms, and keeps the longest wait; the segments' own closes and opens are
// timed as well. Once the video is complete it prints:
// - the bytes the growing video wrote, against the video's size; the goal is at most 1.5
//   times. They are what this process handed to the system to write, with its ffmpeg runs'
//   (the system counts a child's writes to its parent once it has ended), less the segment
//   files those runs wrote;
// - the longest wait of a pause, resume or stop on the live join; the goal is 50 ms (the
//   calls during which the system gave the thread's core to another are told apart: on a
//   machine loaded many times over they wait for a core, not for the live join);
// - where the movie went (before the samples: plays while it downloads);
// - what ffprobe reads of the video to its end (frames, length) and whether its last minute
//   decodes without an error.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/adts_sound.h"
#include "core/live_join.h"
#include "core/parts.h"
#include "core/runner.h"
#include "tests/support/x11/bytes_written.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int CLIP_S = 10;
constexpr int FPS = 60;
constexpr double WAIT_GOAL_S = 0.05;
constexpr double BYTES_GOAL = 1.5;
constexpr auto PROBE_EVERY = std::chrono::milliseconds(5);

std::string ffmpeg() {
  return "ffmpeg";
}

void must(const ravik_core::CommandResult& result, const char* what) {
  if (result.ok) return;
  std::fprintf(stderr, "%s failed: %s\n", what, result.error.c_str());
  std::exit(1);
}

// Bytes this process has handed to the system to write so far.
std::uint64_t bytes_written() {
  return ravik_test::bytes_written().value_or(0);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Involuntary switches of the calling thread so far: times the system took the core from it.
long involuntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw;
}

// The longest a call took, thread-safe; apart, the longest of the calls during which the
// system never took the core from the calling thread, so that what they waited was the live
// join alone and not a machine loaded many times over.
class LongestWait {
 public:
  template <typename Call>
  void time(Call&& call) {
    const long switches = involuntary_switches();
    const auto start = Clock::now();
    call();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    keep_longest(longest_us_, took.count());
    if (involuntary_switches() == switches)
      keep_longest(longest_own_us_, took.count());
    else
      ++preempted_;
    ++calls_;
    if (took.count() > static_cast<long long>(WAIT_GOAL_S * 1e6)) ++over_goal_;
  }
  double longest_s() const { return static_cast<double>(longest_us_.load()) / 1e6; }
  double longest_own_s() const { return static_cast<double>(longest_own_us_.load()) / 1e6; }
  int calls() const { return calls_.load(); }
  int over_goal() const { return over_goal_.load(); }
  int preempted() const { return preempted_.load(); }

 private:
  static void keep_longest(std::atomic<long long>& longest, long long value) {
    long long seen = longest.load();
    while (value > seen && !longest.compare_exchange_weak(seen, value)) {
    }
  }

  std::atomic<long long> longest_us_{0};
  std::atomic<long long> longest_own_us_{0};
  std::atomic<int> calls_{0};
  std::atomic<int> over_goal_{0};
  std::atomic<int> preempted_{0};
};

void make_clip(const std::string& video, const std::string& sound) {
  must(ravik_core::run(
           {ffmpeg(),
            "-v",
            "error",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc2=size=1280x720:rate=" + std::to_string(FPS) + ",noise=alls=12:allf=t",
            "-t",
            std::to_string(CLIP_S),
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-b:v",
            "4M",
            "-maxrate",
            "4M",
            "-bufsize",
            "8M",
            "-pix_fmt",
            "yuv420p",
            "-g",
            std::to_string(2 * FPS),
            video},
           600),
       "the clip");
  must(ravik_core::run({ffmpeg(), "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-ac", "2", "-t",
                        std::to_string(CLIP_S), "-c:a", "aac", "-b:a", "160k", "-f", "adts", sound},
                       600),
       "the clip's sound");
}

// The clip looped to `seconds`, written as the capture and the live encoder write.
void feed_segment(const std::string& clip, const std::string& clip_sound, double seconds,
                  const std::string& video, const std::string& sound) {
  const std::string length = std::to_string(seconds);
  std::thread picture([&] {
    must(ravik_core::run(
             {ffmpeg(), "-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-t", length, "-c",
              "copy", "-flush_packets", "1", "-cluster_time_limit", "1000", video},
             3600),
         "a segment's picture");
  });
  must(ravik_core::run({ffmpeg(), "-v", "error", "-y", "-stream_loop", "-1", "-i", clip_sound, "-t",
                        length, "-c", "copy", "-f", "adts", sound},
                       3600),
       "a segment's sound");
  picture.join();
}

// What ffprobe prints for the video.
std::string probe(const std::string& video, const std::string& what) {
  const std::string cmd = "ffprobe -v error " + what + " '" + video + "'";
  std::FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
    text.append(block, got);
  pclose(pipe);
  return text;
}

// The movie box's size, and whether it is the box after the file type (before the samples).
using TopBox = std::pair<std::uint64_t, bool>;
TopBox find_movie(const std::string& video) {
  std::ifstream in(video, std::ios::binary);
  for (int index = 0;; ++index) {
    unsigned char head[16];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return {0, false};
    std::uint64_t size =
        (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    std::streamoff header = 8;
    if (size == 1) {
      in.read(reinterpret_cast<char*>(head + 8), 8);
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
      header = 16;
    }
    if (std::string(reinterpret_cast<char*>(head) + 4, 4) == "moov") return {size, index == 1};
    if (size < static_cast<std::uint64_t>(header)) return {0, false};
    in.seekg(static_cast<std::streamoff>(size) - header, std::ios::cur);
  }
}

struct Options {
  double minutes = 30;
  int segments = 1;
  std::string folder = "/tmp/growing_video_bench";
  bool keep = false;
};

Options read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--minutes" && more)
      o.minutes = std::atof(argv[++i]);
    else if (arg == "--segments" && more)
      o.segments = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--folder" && more)
      o.folder = argv[++i];
    else if (arg == "--keep")
      o.keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--minutes M] [--segments K] [--folder DIR] [--keep]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = read_options(argc, argv);
  const fs::path folder = fs::path(o.folder);
  fs::remove_all(folder);
  fs::create_directories(folder / "tmp");
  const std::string clip = (folder / "clip.mkv").string();
  const std::string clip_sound = (folder / "clip.aac").string();
  make_clip(clip, clip_sound);
  const std::string tmp = (folder / "tmp").string();
  const double segment_s = o.minutes * 60 / o.segments;
  std::printf("%.0f minutes at %d fps in %d segment(s), fed at full speed into %s\n", o.minutes,
              FPS, o.segments, tmp.c_str());

  const std::uint64_t written_before = bytes_written();
  const auto started = Clock::now();
  ravik_core::LiveJoin live(tmp);
  LongestWait probe_wait;
  LongestWait own_wait;
  std::atomic<bool> feeding{true};
  // What a pause, a resume and a stop ask of the live join, for a file it has not been told of.
  std::thread prober([&] {
    while (feeding) {
      probe_wait.time([&] { live.video_closed(tmp + "/none.mkv"); });
      probe_wait.time([&] { live.sound_closed(tmp + "/none.aac"); });
      std::this_thread::sleep_for(PROBE_EVERY);
    }
  });

  std::vector<ravik_core::Part> parts;
  ravik_core::Timeline timeline;
  std::uint64_t fed = 0;
  for (int i = 1; i <= o.segments; ++i) {
    const std::string n = std::to_string(i);
    const std::string video = tmp + "/v" + n + ".mkv";
    const std::string sound = tmp + "/a" + n + ".live.aac";
    own_wait.time([&] { live.add_segment(video, sound); });
    feed_segment(clip, clip_sound, segment_s, video, sound);
    own_wait.time([&] { live.video_closed(video); });
    own_wait.time([&] { live.sound_closed(sound); });
    fed += fs::file_size(video) + fs::file_size(sound);
    ravik_core::Part part;
    part.made = true;
    part.number = static_cast<std::size_t>(i);
    part.recorded = video;
    part.video = video;
    part.as_recorded = true;
    part.sound = sound;
    part.real_sound = true;
    part.before = timeline;
    timeline.video += static_cast<std::int64_t>(segment_s * ravik_core::SOUND_RATE);
    timeline.sound += static_cast<std::int64_t>(ravik_core::read_adts_sound(sound).frames.size()) *
                      ravik_core::AAC_FRAME;
    part.after = timeline;
    parts.push_back(part);
    std::printf("segment %d fed after %.1f s\n", i, seconds_since(started));
    std::fflush(stdout);
  }
  feeding = false;
  prober.join();
  const auto completing = Clock::now();
  const std::string out = (folder / "video.mp4").string();
  const std::optional<std::string> refused = live.complete(parts, out);
  const double complete_s = seconds_since(completing);
  const std::uint64_t written = bytes_written() - written_before - fed;
  if (refused) {
    std::printf("the live join refused: %s\n", refused->c_str());
    return 1;
  }
  const std::uint64_t video_bytes = fs::file_size(out);
  const TopBox movie = find_movie(out);
  const std::string frames = probe(
      out, "-count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0");
  const std::string length = probe(out, "-show_entries format=duration -of csv=p=0");
  const double duration = std::atof(length.c_str());
  const ravik_core::CommandResult last_minute =
      ravik_core::run({ffmpeg(), "-v", "error", "-ss", std::to_string(std::max(0.0, duration - 60)),
                       "-i", out, "-f", "null", "-"},
                      1200);

  const double ratio = static_cast<double>(written) / static_cast<double>(video_bytes);
  const double wait = std::max(probe_wait.longest_s(), own_wait.longest_s());
  std::printf("\nvideo: %.2f GB, %.1f s, %s frames read by ffprobe (%.0f expected), %s\n",
              static_cast<double>(video_bytes) / 1e9, duration,
              frames.substr(0, frames.find('\n')).c_str(), o.minutes * 60 * FPS,
              movie.second ? "movie before the samples" : "movie after the samples");
  std::printf("movie: %.1f KiB\n", static_cast<double>(movie.first) / 1024);
  std::printf("last minute decodes: %s\n",
              last_minute.ok ? "without an error" : last_minute.error.c_str());
  std::printf("completing after the stop: %.2f s\n", complete_s);
  std::printf(
      "waits on the live join: %d probes, longest %.1f ms, %d over %.0f ms, %d with the core "
      "taken away meanwhile; the segments' own calls longest %.1f ms\n",
      probe_wait.calls(), probe_wait.longest_s() * 1e3, probe_wait.over_goal(), WAIT_GOAL_S * 1e3,
      probe_wait.preempted(), own_wait.longest_s() * 1e3);
  const double own = std::max(probe_wait.longest_own_s(), own_wait.longest_own_s());
  std::printf("\n| figure | goal | measured |\n|---|---|---|\n");
  std::printf("| bytes written by the growing video / video | <= %.1f | %.3f (%.2f GB) |\n",
              BYTES_GOAL, ratio, static_cast<double>(written) / 1e9);
  std::printf(
      "| longest wait of a pause, resume or stop | <= %.0f ms | %.1f ms (%.1f ms with the "
      "core taken away meanwhile) |\n",
      WAIT_GOAL_S * 1e3, own * 1e3, wait * 1e3);
  if (!o.keep) fs::remove_all(folder);
  return 0;
}
