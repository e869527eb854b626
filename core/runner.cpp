#include "core/runner.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "core/commands.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/ffmpeg_failure.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr std::size_t ERROR_TAIL_CHARS = 800;
// 800 characters take at most 3200 bytes, and decoding a cut byte tail differs from decoding
// the whole only in its first few bytes, so this many bytes give the exact same tail.
constexpr std::size_t ERROR_TAIL_BYTES = 64 * 1024;
constexpr double PROBE_TIMEOUT_S = 30;
constexpr double COMPRESS_TIMEOUT_S = 3600;

// How one run of a child ended.
struct Outcome {
  enum Kind { exited, timed_out, failed } kind = failed;
  int status = 0;
  std::string error_bytes;  // (the tail of) what the child wrote to its error output
  std::string failure;      // the system's description when kind is failed
};

// Drains a pipe on a thread of its own; never lets an exception out of the thread.
class Drain {
 public:
  Drain(platform::PipeReader pipe, std::size_t keep_bytes)
      : thread_([this, pipe = std::move(pipe), keep_bytes]() mutable {
          try {
            bytes_ = pipe.read_to_end(keep_bytes);
          } catch (const std::exception& e) {
            failure_ = e.what();
          }
        }) {}
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;
  ~Drain() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for the pipe's end and gives what was kept.
  std::string finish() {
    thread_.join();
    if (!failure_.empty()) throw platform::ProcessError(failure_);
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
  std::string failure_;
  std::thread thread_;
};

struct KillOnExit {
  platform::ChildProcess& child;
  ~KillOnExit() {
    try {
      child.kill();  // does nothing once the child has ended
    } catch (...) {
      // The failure that brought us here is what gets reported.
    }
  }
};

Outcome run_child(const std::vector<std::string>& cmd, std::optional<double> timeout_s,
                  std::size_t keep_error_bytes, const std::string& working_dir = "") {
  Outcome outcome;
  try {
    platform::ChildOptions options;
    options.stdout_mode = platform::StdStream::pipe;
    options.stderr_mode = platform::StdStream::pipe;
    options.windows_creation_flags = NO_WINDOW;
    options.working_dir = working_dir;
    platform::ChildProcess child = platform::ChildProcess::start(cmd, options);
    // Declared before the guard, so that on every way out the child is killed before a drain
    // thread is joined: a drain only ends once the child's end of its pipe has closed.
    std::optional<Drain> out, err;
    KillOnExit kill_on_exit{child};
    out.emplace(child.take_stdout(), 0);
    err.emplace(child.take_stderr(), keep_error_bytes);
    std::optional<int> status = timeout_s ? child.wait_for(*timeout_s) : child.wait();
    if (!status) {
      child.kill();
      child.wait();
      outcome.kind = Outcome::timed_out;
    } else {
      outcome.kind = Outcome::exited;
      outcome.status = *status;
    }
    out->finish();
    outcome.error_bytes = err->finish();
  } catch (const platform::ProcessError& e) {
    // A launch failure, or the system failing while we wait or read.
    outcome.kind = Outcome::failed;
    outcome.failure = launch_failure_text(cmd.empty() ? "" : cmd.front(), e);
  } catch (const std::exception& e) {
    // The system refusing a thread or memory.
    outcome.kind = Outcome::failed;
    outcome.failure = user_text(e);
  }
  return outcome;
}

// Python-like quoting of one list item, so that every argument reads as one quoted item.
std::string quoted_item(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// A whole number without a fraction; otherwise the shortest text that reads back the same.
std::string seconds_text(double seconds) {
  if (std::isfinite(seconds) && seconds == std::trunc(seconds) && std::fabs(seconds) < 1e15)
    return std::to_string(static_cast<long long>(seconds));
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  return std::string(buffer, result.ptr);
}

// Where a file name's extension begins (its last dot), or npos. Dots that begin the name and
// dots in folder names do not count; "\" and "/" both end folder names.
std::size_t extension_start(const std::string& path) {
  std::size_t name_start = path.find_last_of("\\/");
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name_start) return std::string::npos;
  std::size_t first_other = path.find_first_not_of('.', name_start);
  return first_other < dot ? dot : std::string::npos;
}

// Decimal digits as a number, whatever the C locale's decimal separator is.
double number(const std::ssub_match& digits) {
  const std::string text = digits.str();
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string launch_failure_text(const std::string& program, const platform::ProcessError& error) {
  using Launch = platform::ProcessError::Launch;
  const std::string code = error.code().empty() ? "" : " (kod: " + error.code() + ")";
  const std::string name = platform::from_path(platform::to_path(program).filename());
  switch (error.launch()) {
    case Launch::program_missing:
      return "ffmpeg tapılmadı — proqramı yenidən quraşdırın." + code;
    case Launch::not_a_program:
      return name + " işə düşmədi — proqramı yenidən quraşdırın." + code;
    case Launch::system:
      return name + " işə düşmədi — kompüteri yenidən başladın və bir daha yoxlayın." + code;
    case Launch::none:
      break;
  }
  return error.what();
}

std::string timeout_text(const std::vector<std::string>& cmd, double timeout_s) {
  std::string list = "[";
  for (std::size_t i = 0; i < cmd.size(); ++i) list += (i ? ", " : "") + quoted_item(cmd[i]);
  list += "]";
  return "Command '" + list + "' timed out after " + seconds_text(timeout_s) + " seconds";
}

CommandResult run(const std::vector<std::string>& cmd, std::optional<double> timeout_s,
                  const std::string& working_dir) {
  Outcome outcome = run_child(cmd, timeout_s, ERROR_TAIL_BYTES, working_dir);
  switch (outcome.kind) {
    case Outcome::failed:
      return {false, outcome.failure};
    case Outcome::timed_out:
      return {false, timeout_text(cmd, *timeout_s)};
    case Outcome::exited:
      break;
  }
  if (outcome.status == 0) return {true, ""};
  return {false, last_chars(decode_utf8(outcome.error_bytes), ERROR_TAIL_CHARS)};
}

double probe_duration(const std::string& ff, const std::string& path) {
  Outcome outcome = run_child({ff, "-hide_banner", "-i", path}, PROBE_TIMEOUT_S, SIZE_MAX);
  // The exit status does not matter: without an output file ffmpeg always reports failure.
  if (outcome.kind != Outcome::exited) return 0.0;
  return parse_duration(decode_utf8(outcome.error_bytes));
}

double parse_duration(const std::string& banner) {
  static const std::regex DURATION(R"(Duration: ([0-9]+):([0-9]+):([0-9]+(?:\.[0-9]+)?))");
  std::smatch match;
  if (!std::regex_search(banner, match, DURATION)) return 0.0;
  return number(match[1]) * 3600 + number(match[2]) * 60 + number(match[3]);
}

std::string small_copy_path(const std::string& src) {
  return src.substr(0, extension_start(src)) + "_kicik.mp4";
}

std::string compress(const std::string& src, const std::string& ff) {
  const std::string program = ff.empty() ? ffmpeg_path() : ff;
  const std::string out = small_copy_path(src);
  // Written under a hidden name beside it and moved when whole: a program ended while it
  // compresses leaves no broken copy under the name the user looks for.
  const std::filesystem::path out_path = platform::to_path(out);
  const std::string unfinished = platform::from_path(
      out_path.parent_path() /
      platform::to_path("." + platform::from_path(out_path.stem()) + ".yarimciq.mp4"));
  CommandResult result = run(compress_cmd(program, src, unfinished), COMPRESS_TIMEOUT_S);
  if (result.ok) {
    platform::flush_to_disk(unfinished);
    const std::string failure = platform::move_file(unfinished, out);
    if (failure.empty()) return out;
    result.error = failure;
  }
  platform::delete_file(unfinished);
  throw UserError("Kiçiltmək alınmadı: " + last_chars(failure_reason(result.error), 300));
}

}  // namespace ravik_core
