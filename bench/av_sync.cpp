// A/V sync of a real recording: records a rectangle of the virtual desktop with the computer's
// sound through the real Recorder (x11grab and PulseAudio), pausing and resuming several times,
// while a helper process marks events: a white flash over the recorded rectangle and a 1 kHz
// beep into the default sink at the same moment. From the final MP4 it finds every flash
// (frame brightness) and every beep (sound onset) and prints how far apart they landed. To
// tell where an offset comes from, it also finds each event in the segment's own video and
// sound files (copied before finishing) on the recording clock, against the moment the beep
// played.
// Also prints the recorder's own CPU time per recorded second (ffmpeg excluded) and the time
// finishing took against a plain copy of the same segment files.
//
// Run it in the virtual desktop:  scripts/desktop-env -- build/bench/av_sync --seconds 60
//
// Long runs show how the sound keeps to real time: each event's beep and flash in the final
// file against the moment it played give the sound's and the picture's timelines against real
// time in ppm, and the A/V offset's trend per 10 minutes:
//   scripts/desktop-env -- build/bench/av_sync --minutes 30 --pause-every 100000
// --scale F multiplies the length and the pause interval (--scale 0.05 makes a CI-sized run of
// the same shape).
//
// --source mic records the microphone alone and beeps into it instead of the speaker: the
// benchmark makes a virtual microphone, a PulseAudio source remapped from the monitor of a sink
// of its own (kept rendering in small steps like the speaker), and makes it the default source.
// --source both records the computer's sound and that microphone together, beeping into the
// microphone, so that the figures show the microphone's place in the mix of both.
//
// The helper times the flash to the beep: it asks the sound server how long a sample written
// now takes to play (stream latency), writes the beep's first sample, and flashes when that
// time has passed; the X request is flushed with XSync. Both residues are printed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/busy_cores.h"
#include "core/clock.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/runner.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/media.h"

// Xlib and PulseAudio last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace {

namespace fs = std::filesystem;
using ravik_core::clock_now;

constexpr int SAMPLE_RATE = 48000;
constexpr double BEEP_HZ = 1000;
constexpr double BEEP_S = 0.1;
constexpr double FLASH_S = 0.25;
constexpr double EVENT_EVERY_S = 3.0;
constexpr double FIRST_EVENT_AFTER_RESUME_S = 0.8;
constexpr double PAUSE_S = 1.5;
constexpr double FRAME_S = 1.0 / 30;

struct Rect {
  int x = 100;
  int y = 100;
  int w = 640;
  int h = 360;
};

void sleep_until_clock(double t) {
  double now = clock_now();
  if (t > now) std::this_thread::sleep_for(std::chrono::duration<double>(t - now));
}

// ---------------------------------------------------------------------------------------------
// The helper process: a borderless window over the rectangle, and a low-latency playback
// stream that plays silence until a beep is asked for.

// A playback stream fed by its own thread; beep() starts a beep and gives the clock reading at
// which its first sample reaches the sink, from the stream's latency at the moment of writing.
class BeepPlayer {
 public:
  // Plays into the sink named `sink`, the default one when empty.
  explicit BeepPlayer(const std::string& sink) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, SAMPLE_RATE, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    stream_ =
        pa_simple_new(nullptr, "av_sync", PA_STREAM_PLAYBACK, sink.empty() ? nullptr : sink.c_str(),
                      "beeps", &spec, nullptr, &attr, &error);
    if (!stream_) throw std::runtime_error(std::string("PulseAudio: ") + pa_strerror(error));
    for (int i = 0; i < static_cast<int>(BEEP_S * SAMPLE_RATE); ++i) {
      auto v =
          static_cast<int16_t>(16383 * std::sin(2 * std::numbers::pi * BEEP_HZ * i / SAMPLE_RATE));
      beep_.push_back(v);
      beep_.push_back(v);
    }
    thread_ = std::thread([this] { feed(); });
  }
  ~BeepPlayer() {
    stop_ = true;
    thread_.join();
    pa_simple_free(stream_);
  }

  // Starts a beep; gives (clock reading when it plays, the latency used in seconds).
  std::pair<double, double> beep() {
    std::unique_lock lock(mutex_);
    requested_ = true;
    played_at_.reset();
    changed_.wait(lock, [&] { return played_at_.has_value(); });
    return {*played_at_, latency_s_};
  }

 private:
  void feed() {
    const std::size_t chunk = SAMPLE_RATE / 200 * 2;  // 5 ms, stereo
    std::vector<int16_t> silence(chunk, 0);
    std::size_t beep_at = beep_.size();
    while (!stop_) {
      bool start_beep = false;
      {
        std::lock_guard lock(mutex_);
        start_beep = requested_;
        requested_ = false;
      }
      if (start_beep) {
        int error = 0;
        pa_usec_t latency = pa_simple_get_latency(stream_, &error);
        double now = clock_now();
        {
          std::lock_guard lock(mutex_);
          latency_s_ = latency / 1e6;
          played_at_ = now + latency_s_;
        }
        changed_.notify_all();
        beep_at = 0;
      }
      const int16_t* data = silence.data();
      std::size_t count = chunk;
      if (beep_at < beep_.size()) {
        count = std::min(chunk, beep_.size() - beep_at);
        data = beep_.data() + beep_at;
        beep_at += count;
      }
      int error = 0;
      if (pa_simple_write(stream_, data, count * sizeof(int16_t), &error) < 0) {
        std::fprintf(stderr, "PulseAudio write: %s\n", pa_strerror(error));
        return;
      }
    }
  }

  pa_simple* stream_ = nullptr;
  std::vector<int16_t> beep_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  std::optional<double> played_at_;
  double latency_s_ = 0;
};

// A black override-redirect window over the rectangle that can turn white.
class FlashWindow {
 public:
  explicit FlashWindow(const Rect& r) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("no X display");
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    window_ =
        XCreateWindow(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~FlashWindow() { XCloseDisplay(display_); }

  // Paints the window white or black; gives the clock readings before the request and after
  // the server has handled it.
  std::pair<double, double> paint(bool white) {
    double before = clock_now();
    int screen = DefaultScreen(display_);
    XSetWindowBackground(display_, window_,
                         white ? WhitePixel(display_, screen) : BlackPixel(display_, screen));
    XClearWindow(display_, window_);
    XSync(display_, False);
    return {before, clock_now()};
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

// Reads commands on standard input: "e" marks one event and answers
// "<latency_s> <flush_s> <skew_s>"; end of input ends the helper.
int run_helper(const Rect& r, const std::string& sink) {
  FlashWindow window(r);
  BeepPlayer player(sink);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream is running
  std::printf("ready\n");
  std::fflush(stdout);
  int c = 0;
  while ((c = std::getchar()) != EOF) {
    if (c != 'e') continue;
    auto [plays_at, latency_s] = player.beep();
    sleep_until_clock(plays_at);
    auto [before, after] = window.paint(true);
    std::printf("%.6f %.6f %.6f %.6f\n", latency_s, after - before, (before + after) / 2 - plays_at,
                plays_at);
    std::fflush(stdout);
    sleep_until_clock(before + FLASH_S);
    window.paint(false);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The recording side.

// Lines from a child's standard output.
class LineReader {
 public:
  explicit LineReader(platform::PipeReader pipe) : pipe_(std::move(pipe)) {}
  std::optional<std::string> next() {
    for (;;) {
      auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      char chunk[256];
      std::size_t n = pipe_.read(chunk, sizeof chunk);
      if (n == 0) return std::nullopt;
      buffer_.append(chunk, n);
    }
  }

 private:
  platform::PipeReader pipe_;
  std::string buffer_;
};

struct HelperFigures {
  double latency_s = 0;
  double flush_s = 0;
  double skew_s = 0;
  double plays_at = 0;  // when the beep reaches the speaker, on the recording clock
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

// Runs ffmpeg with the arguments; gives (standard output, error output).
std::pair<std::string, std::string> ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> quiet{"-nostats"};
  quiet.insert(quiet.end(), args.begin(), args.end());
  ravik_test::FfmpegRun run = ravik_test::run_ffmpeg(quiet);
  return {run.out, run.err};
}

// Times in the video at which a frame is bright after a dark one.
std::vector<double> flash_times(const std::string& video) {
  auto [out, err] =
      ffmpeg({"-i", video, "-an", "-vf", "scale=32:18,format=gray,showinfo", "-f", "null", "-"});
  static const std::regex FRAME(R"(pts_time:\s*([-0-9.]+).*?mean:\[(\d+))");
  std::vector<double> times;
  bool bright = false;
  for (auto it = std::sregex_iterator(err.begin(), err.end(), FRAME); it != std::sregex_iterator();
       ++it) {
    double t = std::stod((*it)[1]);
    bool now_bright = std::stoi((*it)[2]) > 128;
    if (now_bright && !bright) times.push_back(t);
    bright = now_bright;
  }
  return times;
}

// The file's sound as mono 16-bit samples on the file's timeline (gaps filled, first sample
// at time 0).
std::string decoded_sound(const std::string& video) {
  return ffmpeg({"-i", video, "-vn", "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar",
                 std::to_string(SAMPLE_RATE), "-f", "s16le", "-"})
      .first;
}

// Times in the sound at which a beep begins: the first sample above a quarter of the beep's
// amplitude after at least 0.3 s of quiet.
std::vector<double> beep_times(const std::string& raw) {
  std::vector<double> times;
  const std::size_t quiet_needed = SAMPLE_RATE * 3 / 10;
  std::size_t quiet = quiet_needed;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    auto sample = static_cast<int16_t>(static_cast<unsigned char>(raw[i]) |
                                       static_cast<unsigned char>(raw[i + 1]) << 8);
    if (std::abs(sample) > 4000) {
      if (quiet >= quiet_needed) times.push_back(static_cast<double>(i / 2) / SAMPLE_RATE);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return times;
}

// The time in `times` nearest to t, when it is within half a second.
std::optional<double> nearest(const std::vector<double>& times, double t) {
  std::optional<double> best;
  for (double x : times) {
    if (std::abs(x - t) <= 0.5 && (!best || std::abs(x - t) < std::abs(*best - t))) best = x;
  }
  return best;
}

// The sound recorder whose file carries the beeps: the microphone's when one is recorded.
const ravik_core::AudioRecorder* beep_source(const ravik_core::Segment& segment) {
  const ravik_core::AudioRecorder* found = nullptr;
  for (const auto& audio : segment.audios) {
    if (!found || audio->kind() != "system") found = audio.get();
  }
  return found;
}

// The copy of a segment file in `copy`.
std::string copied(const fs::path& copy, const std::string& path) {
  return (copy / fs::path(path).filename()).string();
}

// Where each event landed in its segment's own files, on the recording clock: the flash in
// the video (its first frame at the segment's video start) and the beep in the sound file (its
// first sample at the sound recorder's t0), each against the moment the beep played.
struct SegmentErrors {
  std::vector<double> video_ms, sound_ms;
};

SegmentErrors errors_in_segment_files(const fs::path& copy, int number,
                                      const ravik_core::Segment& segment,
                                      const std::vector<double>& plays_at) {
  SegmentErrors errors;
  std::string n = std::to_string(number);
  std::vector<double> flashes = flash_times((copy / ("v" + n + ".mkv")).string());
  std::vector<double> beeps;
  std::optional<double> t0;
  if (const ravik_core::AudioRecorder* audio = beep_source(segment)) {
    t0 = audio->t0();
    beeps = beep_times(decoded_sound(copied(copy, audio->path())));
  }
  for (double& f : flashes) f += segment.video_start();
  for (double& b : beeps) b += t0.value_or(0);
  for (double played : plays_at) {
    auto flash = nearest(flashes, played);
    auto beep = nearest(beeps, played);
    errors.video_ms.push_back(flash ? (*flash - played) * 1000 : NAN);
    errors.sound_ms.push_back(beep ? (*beep - played) * 1000 : NAN);
  }
  return errors;
}

// "label: mean M ms, from LOW to HIGH ms" over the values that are numbers.
void print_spread(const char* label, const std::vector<double>& values) {
  std::vector<double> known;
  for (double v : values) {
    if (!std::isnan(v)) known.push_back(v);
  }
  if (known.empty()) return;
  auto [low, high] = std::minmax_element(known.begin(), known.end());
  std::printf("  %s: mean %.1f ms, from %.1f to %.1f ms\n", label,
              std::accumulate(known.begin(), known.end(), 0.0) / known.size(), *low, *high);
}

struct Options {
  double seconds = 60;
  double scale = 1;  // the length and the pause interval are multiplied by it (short CI runs)
  double pause_every_s = 12;
  int busy_threads = 0;
  bool keep = false;
  std::string source = "system";  // "system", "mic" or "both"
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      o.seconds = std::stod(argv[++i]);
    } else if (a == "--pause-every" && i + 1 < argc) {
      o.pause_every_s = std::stod(argv[++i]);
    } else if (a == "--busy" && i + 1 < argc) {
      o.busy_threads = std::stoi(argv[++i]);
    } else if (a == "--minutes" && i + 1 < argc) {
      o.seconds = 60 * std::stod(argv[++i]);
    } else if (a == "--scale" && i + 1 < argc) {
      o.scale = std::stod(argv[++i]);
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--source" && i + 1 < argc &&
               (std::string(argv[i + 1]) == "system" || std::string(argv[i + 1]) == "mic" ||
                std::string(argv[i + 1]) == "both")) {
      o.source = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: av_sync [--seconds N | --minutes N] [--scale F] [--pause-every S] "
                   "[--busy THREADS] [--keep] [--source system|mic|both]\n");
      std::exit(2);
    }
  }
  o.seconds *= o.scale;
  o.pause_every_s *= o.scale;
  return o;
}

// Bytes and seconds to copy every file of the folder into a fresh one.
std::pair<std::uintmax_t, double> copy_folder(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  std::uintmax_t bytes = 0;
  double start = clock_now();
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy_file(entry.path(), to / entry.path().filename());
    bytes += entry.file_size();
  }
  return {bytes, clock_now() - start};
}

// How far the segment's sound file runs ahead of the recording clock once it is closed: a
// sound server that stalls for more than 0.1 s makes the sound recorder fill silence up to
// the clock and then append the late samples, which shifts the rest of the segment's sound.
double sound_surplus_ms(const ravik_core::Segment& segment, double closed_at) {
  if (!beep_source(segment) || !beep_source(segment)->t0()) return 0;
  const auto& audio = *beep_source(segment);
  double seconds = static_cast<double>(fs::file_size(audio.path()) - 44) / 4.0 / SAMPLE_RATE;
  return (seconds - (closed_at - *audio.t0())) * 1000;
}

// One part's lengths: what the control bar counted for it, its video file and its sound once
// trimmed to start with the video.
struct PartLengths {
  double recorded_s = 0;
  double video_s = 0;
  double sound_s = NAN;
};

PartLengths part_lengths(const fs::path& copy, int number, const ravik_core::Segment& segment,
                         double recorded_s) {
  PartLengths lengths;
  lengths.recorded_s = recorded_s;
  std::string n = std::to_string(number);
  lengths.video_s =
      ravik_core::probe_duration(ravik_core::ffmpeg_path(), (copy / ("v" + n + ".mkv")).string());
  if (const ravik_core::AudioRecorder* audio = beep_source(segment); audio && audio->t0()) {
    double file_s =
        static_cast<double>(fs::file_size(copied(copy, audio->path())) - 44) / 4.0 / SAMPLE_RATE;
    lengths.sound_s = file_s - std::max(0.0, segment.video_start() - *audio->t0());
  }
  return lengths;
}

// One event as found in the final file: when its beep played on the recording clock, where its
// flash and its beep landed in the file, and the offset between them.
struct TimedEvent {
  int segment = 0;
  double played_at = 0;
  double flash_s = 0;
  double beep_s = 0;
  double offset_ms = 0;
};

// The slope of y against x, each segment's points taken about their own means (a pause leaves
// time out of the file, not a different rate); nothing with fewer than two points in a segment.
std::optional<double> pooled_slope(const std::vector<TimedEvent>& events,
                                   double (*x)(const TimedEvent&), double (*y)(const TimedEvent&)) {
  double sxy = 0, sxx = 0;
  for (int segment = 1;; ++segment) {
    std::vector<const TimedEvent*> in;
    bool later = false;
    for (const TimedEvent& e : events) {
      if (e.segment == segment) in.push_back(&e);
      later = later || e.segment > segment;
    }
    if (in.size() >= 2) {
      double mx = 0, my = 0;
      for (const TimedEvent* e : in) mx += x(*e), my += y(*e);
      mx /= in.size();
      my /= in.size();
      for (const TimedEvent* e : in) {
        sxy += (x(*e) - mx) * (y(*e) - my);
        sxx += (x(*e) - mx) * (x(*e) - mx);
      }
    }
    if (!later) break;
  }
  if (sxx <= 0) return std::nullopt;
  return sxy / sxx;
}

// The mean offset of the events whose beep played within [from, to) of the first one's.
std::optional<double> mean_offset_between(const std::vector<TimedEvent>& events, double from,
                                          double to) {
  double sum = 0;
  int n = 0;
  for (const TimedEvent& e : events) {
    const double t = e.played_at - events.front().played_at;
    if (t >= from && t < to) sum += e.offset_ms, ++n;
  }
  if (n == 0) return std::nullopt;
  return sum / n;
}

// The sound's and the picture's timelines against real time (each event's place in the file
// against the moment it played), and the A/V offset's trend.
struct Timelines {
  std::optional<double> sound_ppm, picture_ppm, trend_ms_per_10min;
};

Timelines print_timelines(const std::vector<TimedEvent>& events) {
  Timelines t;
  if (events.size() < 2) return t;
  auto played = [](const TimedEvent& e) { return e.played_at; };
  auto beep = [](const TimedEvent& e) { return e.beep_s; };
  auto flash = [](const TimedEvent& e) { return e.flash_s; };
  auto offset = [](const TimedEvent& e) { return e.offset_ms; };
  if (auto slope = pooled_slope(events, played, beep)) t.sound_ppm = (*slope - 1) * 1e6;
  if (auto slope = pooled_slope(events, played, flash)) t.picture_ppm = (*slope - 1) * 1e6;
  if (auto slope = pooled_slope(events, played, offset)) t.trend_ms_per_10min = *slope * 600;
  const double span_s = events.back().played_at - events.front().played_at;
  std::printf(
      "timelines against real time over %.1f s: sound %+.1f ppm (%+.2f ms per 10 min), picture "
      "%+.1f ppm; A/V offset trend %+.2f ms per 10 min\n",
      span_s, t.sound_ppm.value_or(NAN), t.sound_ppm.value_or(NAN) * 0.6,
      t.picture_ppm.value_or(NAN), t.trend_ms_per_10min.value_or(NAN));
  const auto first = mean_offset_between(events, 0, span_s / 4);
  const auto last = mean_offset_between(events, span_s * 3 / 4, span_s + 1);
  if (first && last)
    std::printf("  A/V offset, mean of the first quarter %.1f ms, of the last quarter %.1f ms\n",
                *first, *last);
  return t;
}

// One line of the goal table: the figure, the goal and whether it is met.
void print_goal(const char* what, const std::string& goal, double measured, const char* unit,
                bool met) {
  std::printf("  %-46s %-28s %10.3f %-3s %s\n", what, goal.c_str(), measured, unit,
              met ? "met" : "NOT MET");
}

struct Event {
  int segment = 0;
  double after_resume_s = 0;
  HelperFigures helper;
  double sound_lag_ms = 0;
};

// How far the running segment's sound file is behind the recording clock now. The sound
// recorder fills silence only once it is more than 0.1 s behind, so a file that lags plays
// its sound that much early against the video.
double sound_lag_ms(const ravik_core::Recorder& recorder) {
  auto segment = recorder.segments().back();
  const ravik_core::AudioRecorder* source = beep_source(*segment);
  if (!source || !source->t0()) return 0;
  const auto& audio = *source;
  return ((clock_now() - *audio.t0()) - static_cast<double>(audio.frames()) / SAMPLE_RATE) * 1000;
}

// Standard output of a command run to its end.
std::string output_of(const std::vector<std::string>& cmd) {
  platform::ChildOptions options;
  options.stdout_mode = platform::StdStream::pipe;
  auto child = platform::ChildProcess::start(cmd, options);
  std::string out = child.take_stdout().read_to_end();
  child.wait();
  return out;
}

// A microphone for the test desktop: a sink the helper beeps into, its monitor remapped into a
// source of its own (not a monitor, so the recorder takes it for a microphone) that becomes the
// default source. A constant low-latency reader of the sink's monitor keeps the sink rendering
// in small steps, as the desktop's speaker does. Removed again at the end.
class VirtualMicrophone {
 public:
  static constexpr const char* SINK = "bench_mic_feed";
  VirtualMicrophone() {
    sink_module_ = load({"module-null-sink", std::string("sink_name=") + SINK,
                         "sink_properties=device.description=BenchMicFeed", "norewinds=1"});
    source_module_ = load({"module-remap-source", "source_name=bench_mic",
                           std::string("master=") + SINK + ".monitor",
                           "source_properties=device.description=BenchMic"});
    output_of({"pactl", "set-default-source", "bench_mic"});
    platform::ChildOptions quiet;
    reader_.emplace(platform::ChildProcess::start(
        {"parec", std::string("--device=") + SINK + ".monitor", "--latency-msec=10", "--raw"},
        quiet));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    output_of({"pactl", "suspend-sink", SINK, "1"});
    output_of({"pactl", "suspend-sink", SINK, "0"});
  }
  ~VirtualMicrophone() {
    reader_.reset();
    output_of({"pactl", "unload-module", source_module_});
    output_of({"pactl", "unload-module", sink_module_});
  }

 private:
  static std::string load(std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "load-module"});
    std::string index = output_of(args);
    while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) index.pop_back();
    if (index.empty()) throw std::runtime_error("pactl could not load " + args[2]);
    return index;
  }
  std::string sink_module_;
  std::string source_module_;
  std::optional<platform::ChildProcess> reader_;
};

int run_benchmark(const Options& o) {
  if (!std::getenv("DISPLAY") || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "run inside scripts/desktop-env\n");
    return 2;
  }
  const Rect area;
  fs::path work = fs::temp_directory_path() / ("ravik-av-sync-" + std::to_string(getpid()));
  fs::create_directories(work);

  std::optional<VirtualMicrophone> microphone;
  if (o.source != "system") microphone.emplace();
  platform::ChildOptions helper_options;
  helper_options.stdin_mode = platform::StdStream::pipe;
  helper_options.stdout_mode = platform::StdStream::pipe;
  auto helper = platform::ChildProcess::start(
      {platform::executable_path(), "--helper", microphone ? VirtualMicrophone::SINK : ""},
      helper_options);
  LineReader helper_out(helper.take_stdout());
  if (helper_out.next() != "ready") throw std::runtime_error("the helper did not start");

  ravik_bench::BusyCores busy(o.busy_threads);

  ravik_core::RecorderOptions ro;
  ro.out_dir = (work / "out").string();
  ro.sys_audio = o.source != "mic";
  ro.mic = o.source != "system";
  ravik_core::Recorder recorder(ravik_core::Area::rect(area.x, area.y, area.w, area.h), ro);

  const int segments = std::max(1, static_cast<int>(std::ceil(o.seconds / o.pause_every_s)));
  const double segment_s = o.seconds / segments;
  std::vector<Event> events;
  std::vector<double> surplus_ms;
  std::vector<double> part_recorded_s;
  // Events fall at random points within a frame period, so that the frame grid adds a
  // uniform 0 to 1 frame to the flash's time rather than the same amount to every event.
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> within_frame(0.0, FRAME_S);
  const double cpu_before = cpu_seconds();
  recorder.start();
  for (int s = 1; s <= segments; ++s) {
    if (s > 1) recorder.resume();
    // Segment time counts from the video start, once the capture runs.
    while (!recorder.segments().back()->v0_real())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double base = recorder.elapsed();
    auto wait_segment_time = [&](double t) {
      for (double now = recorder.elapsed() - base; now < t; now = recorder.elapsed() - base)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.001, t - now)));
    };
    for (double t = FIRST_EVENT_AFTER_RESUME_S; t + 1.0 < segment_s; t += EVENT_EVERY_S) {
      wait_segment_time(t + within_frame(random));
      helper.stdin_pipe().write_all("e");
      auto line = helper_out.next();
      if (!line) throw std::runtime_error("the helper ended");
      HelperFigures f;
      std::sscanf(line->c_str(), "%lf %lf %lf %lf", &f.latency_s, &f.flush_s, &f.skew_s,
                  &f.plays_at);
      events.push_back({s, t, f, sound_lag_ms(recorder)});
    }
    wait_segment_time(segment_s);
    const double before_part =
        part_recorded_s.empty()
            ? 0.0
            : std::accumulate(part_recorded_s.begin(), part_recorded_s.end(), 0.0);
    if (s < segments) {
      recorder.pause();
      part_recorded_s.push_back(recorder.elapsed() - before_part);
      surplus_ms.push_back(sound_surplus_ms(*recorder.segments().back(), clock_now()));
      std::this_thread::sleep_for(std::chrono::duration<double>(PAUSE_S));
    }
  }
  recorder.stop();
  part_recorded_s.push_back(recorder.elapsed() -
                            std::accumulate(part_recorded_s.begin(), part_recorded_s.end(), 0.0));
  surplus_ms.push_back(sound_surplus_ms(*recorder.segments().back(), clock_now()));
  const double cpu_used = cpu_seconds() - cpu_before;
  const double recorded = recorder.elapsed();
  helper.stdin_pipe().close();
  helper.wait_for(10);

  auto [bytes, copy_s] = copy_folder(recorder.tmp(), work / "copy");
  double finish_start = clock_now();
  std::string video = recorder.finish();
  double finish_s = clock_now() - finish_start;
  busy.stop();

  std::vector<double> flashes = flash_times(video);
  const std::string final_sound = decoded_sound(video);
  std::vector<double> beeps = beep_times(final_sound);
  const double final_video_s = ravik_core::probe_duration(ravik_core::ffmpeg_path(), video);
  const double final_sound_s = static_cast<double>(final_sound.size() / 2) / SAMPLE_RATE;
  std::vector<double> video_err_ms, sound_err_ms;
  const auto all_segments = recorder.segments();
  for (int s = 1; s <= static_cast<int>(all_segments.size()); ++s) {
    std::vector<double> plays_at;
    for (const auto& e : events) {
      if (e.segment == s) plays_at.push_back(e.helper.plays_at);
    }
    SegmentErrors errors =
        errors_in_segment_files(work / "copy", s, *all_segments[s - 1], plays_at);
    video_err_ms.insert(video_err_ms.end(), errors.video_ms.begin(), errors.video_ms.end());
    sound_err_ms.insert(sound_err_ms.end(), errors.sound_ms.begin(), errors.sound_ms.end());
  }
  std::printf(
      "recorded %.2f s in %d segments (pauses of %.1f s)%s, sound: %s; %zu events, %zu flashes "
      "and %zu beeps found\n",
      recorded, segments, PAUSE_S,
      o.busy_threads > 0
          ? (", " + std::to_string(o.busy_threads) + " busy threads beside it").c_str()
          : "",
      o.source == "system" ? "the computer's, beeps into the speaker"
      : o.source == "mic"  ? "the microphone's, beeps into it"
                           : "the computer's and the microphone's, beeps into the microphone",
      events.size(), flashes.size(), beeps.size());
  for (const auto& e : recorder.errors()) std::printf("warning: %s\n", e.c_str());

  std::printf("\n%5s %7s %9s %9s %10s %10s %9s %9s %9s %9s %9s\n", "event", "segment", "after_res",
              "flash_s", "beep_s", "offset_ms", "latency", "skew_ms", "sound_lag", "video_err",
              "sound_err");
  std::vector<double> offsets;
  std::vector<TimedEvent> timed;
  for (std::size_t i = 0; i < flashes.size(); ++i) {
    // The beep nearest to this flash.
    auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](double a, double b) {
      return std::abs(a - flashes[i]) < std::abs(b - flashes[i]);
    });
    if (nearest == beeps.end() || std::abs(*nearest - flashes[i]) > 1.0) {
      std::printf("%5zu  flash at %.3f s without a beep\n", i + 1, flashes[i]);
      continue;
    }
    double offset_ms = (flashes[i] - *nearest) * 1000;
    offsets.push_back(offset_ms);
    const Event* e = i < events.size() ? &events[i] : nullptr;
    if (e) timed.push_back({e->segment, e->helper.plays_at, flashes[i], *nearest, offset_ms});
    std::printf("%5zu %7d %9.1f %9.3f %10.3f %10.1f %9.1f %9.2f %9.1f %9.1f %9.1f\n", i + 1,
                e ? e->segment : 0, e ? e->after_resume_s : 0.0, flashes[i], *nearest, offset_ms,
                e ? e->helper.latency_s * 1000 : 0.0, e ? e->helper.skew_s * 1000 : 0.0,
                e ? e->sound_lag_ms : 0.0, i < video_err_ms.size() ? video_err_ms[i] : NAN,
                i < sound_err_ms.size() ? sound_err_ms[i] : NAN);
  }
  if (!offsets.empty()) {
    double mean = std::accumulate(offsets.begin(), offsets.end(), 0.0) / offsets.size();
    double worst = *std::max_element(offsets.begin(), offsets.end(),
                                     [](double a, double b) { return std::abs(a) < std::abs(b); });
    std::printf(
        "\nA/V offset (positive = sound early): mean %.1f ms (minus half a frame %.1f ms), worst "
        "%.1f ms, drift first to last %.1f ms over %.1f s\n",
        mean, mean - FRAME_S * 500, worst, offsets.back() - offsets.front(),
        flashes.back() - flashes.front());
    std::printf(
        "  a flash shows on the first frame taken after it: 0 to %.1f ms late, %.1f ms on "
        "average, which each offset includes\n",
        FRAME_S * 1000, FRAME_S * 500);
    print_spread("in the segment files, flash after the beep played (video_err)", video_err_ms);
    print_spread("in the segment files, beep after the beep played (sound_err)", sound_err_ms);
    std::vector<double> finishing_adds;
    for (std::size_t i = 0; i < offsets.size() && i < video_err_ms.size(); ++i)
      finishing_adds.push_back(offsets[i] - (video_err_ms[i] - sound_err_ms[i]));
    print_spread("offset in the final file minus offset in the segment files", finishing_adds);
  }
  double max_flush = 0, max_skew = 0, latency_sum = 0;
  for (const auto& e : events) {
    max_flush = std::max(max_flush, e.helper.flush_s);
    max_skew = std::max(max_skew, std::abs(e.helper.skew_s));
    latency_sum += e.helper.latency_s;
  }
  if (!events.empty()) {
    std::printf(
        "helper: sound server latency mean %.1f ms (the flash waits for it), X flush "
        "(XSync) at most %.2f ms, flash-to-beep scheduling error at most %.2f ms\n",
        latency_sum / events.size() * 1000, max_flush * 1000, max_skew * 1000);
  }
  const Timelines timelines = print_timelines(timed);
  std::printf("sound file ahead of the clock at each segment's close, ms:");
  for (double ms : surplus_ms) std::printf(" %.0f", ms);
  std::printf("\n");
  std::printf(
      "recorder CPU (this process, ffmpeg excluded): %.3f s for %.1f s recorded = %.4f "
      "s per recorded second\n",
      cpu_used, recorded, cpu_used / recorded);
  std::printf(
      "finishing %.3f s; plain copy of the same %.1f MB of segment files %.3f s; ratio "
      "%.1f\n",
      finish_s, bytes / 1048576.0, copy_s, finish_s / copy_s);
  std::vector<PartLengths> parts;
  for (int s = 1; s <= static_cast<int>(all_segments.size()); ++s) {
    parts.push_back(
        part_lengths(work / "copy", s, *all_segments[s - 1],
                     s <= static_cast<int>(part_recorded_s.size()) ? part_recorded_s[s - 1] : NAN));
  }
  std::printf("\n%5s %12s %10s %10s\n", "part", "recorded_s", "video_s", "sound_s");
  double worst_video_gap = 0, worst_sound_gap = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::printf("%5zu %12.3f %10.3f %10.3f\n", i + 1, parts[i].recorded_s, parts[i].video_s,
                parts[i].sound_s);
    worst_video_gap = std::max(worst_video_gap, std::abs(parts[i].video_s - parts[i].recorded_s));
    if (!std::isnan(parts[i].sound_s))
      // Sound longer than its video is cut at the mux; shorter would shorten the part.
      worst_sound_gap = std::max(worst_sound_gap, parts[i].video_s - parts[i].sound_s);
  }
  std::printf("final file: video %.3f s, sound %.3f s, the control bar showed %.3f s\n",
              final_video_s, final_sound_s, recorded);

  // Each segment's mean offset against the first's: a step inside the recording shows here.
  std::vector<double> segment_means;
  for (int s = 1; s <= segments; ++s) {
    double sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < offsets.size() && i < events.size(); ++i) {
      if (events[i].segment == s) {
        sum += offsets[i];
        ++n;
      }
    }
    if (n) segment_means.push_back(sum / n);
  }
  double step_ms = 0;
  for (double m : segment_means) step_ms = std::max(step_ms, std::abs(m - segment_means.front()));

  const bool busy_run = o.busy_threads > 0;
  const double mean_goal = busy_run ? 50 : 15, worst_goal = busy_run ? 50 : 35;
  std::printf("\ngoals (%s):\n", busy_run ? "every core busy" : "idle machine");
  if (!offsets.empty()) {
    double mean = std::accumulate(offsets.begin(), offsets.end(), 0.0) / offsets.size();
    double worst = *std::max_element(offsets.begin(), offsets.end(),
                                     [](double a, double b) { return std::abs(a) < std::abs(b); });
    char goal[64];
    std::snprintf(goal, sizeof goal, "within ±%.0f ms", mean_goal);
    const double centred = mean - FRAME_S * 500;
    print_goal("A/V offset, mean minus half a frame", goal, centred, "ms",
               std::abs(centred) <= mean_goal);
    std::snprintf(goal, sizeof goal, "within ±%.0f ms", worst_goal);
    print_goal("A/V offset, worst event", goal, worst, "ms", std::abs(worst) <= worst_goal);
    print_goal("largest step of a segment's mean offset", busy_run ? "no step (±50 ms)" : "—",
               step_ms, "ms", !busy_run || step_ms <= 50);
  }
  if (timelines.sound_ppm)
    print_goal("sound timeline against real time", "within ±5 ppm", *timelines.sound_ppm, "ppm",
               std::abs(*timelines.sound_ppm) <= 5);
  print_goal("video part against the control bar, worst", "within 0.2 s", worst_video_gap, "s",
             worst_video_gap <= 0.2);
  print_goal("sound part short of its video, worst", "within 0.2 s", worst_sound_gap, "s",
             worst_sound_gap <= 0.2);
  print_goal("final video against the control bar", "within 0.2 s per part",
             final_video_s - recorded, "s",
             std::abs(final_video_s - recorded) <= 0.2 * static_cast<double>(parts.size()));
  print_goal("final sound against the final video", "within 0.2 s", final_sound_s - final_video_s,
             "s", std::abs(final_sound_s - final_video_s) <= 0.2);
  print_goal("recorder CPU per recorded second", "at most 0.02 s", cpu_used / recorded, "s",
             cpu_used / recorded <= 0.02);

  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("load average at the end: %.1f %.1f %.1f\n", load[0], load[1], load[2]);
  if (o.keep) {
    std::printf("kept %s\n", video.c_str());
  } else {
    fs::remove_all(work);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 2 && std::string(argv[1]) == "--helper")
      return run_helper(Rect{}, argc >= 3 ? argv[2] : "");
    if (argc >= 3 && std::string(argv[1]) == ravik_bench::BURN_ARGUMENT)
      return ravik_bench::burn(std::stoi(argv[2]));
    return run_benchmark(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "av_sync: %s\n", e.what());
    return 1;
  }
}
