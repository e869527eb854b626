#include "core/capture_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>
#include <system_error>

#include "core/clock.h"
#include "core/ffmpeg_failure.h"
#include "core/text.h"

namespace ravik_core {
namespace {

constexpr std::array<std::string_view, 2> MARKERS{"Press [q]", "frame="};
constexpr std::string_view QUIT = "[q] command received";
// A start stamp further than this from the wall clock is no wall-clock time.
constexpr double MAX_STAMP_AGE_S = 60;

// The value S of a line "  Duration: ..., start: S, bitrate: ...", or nothing.
std::optional<double> start_stamp(std::string_view line) {
  if (line.find("Duration:") == std::string_view::npos) return std::nullopt;
  constexpr std::string_view KEY = ", start: ";
  std::size_t at = line.find(KEY);
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = line.data() + at + KEY.size();
  double value = 0;
  auto [end, ec] = std::from_chars(first, line.data() + line.size(), value);
  if (ec != std::errc() || end == first) return std::nullopt;
  return value;
}

// The value T of a progress line "frame= ... time=HH:MM:SS.cc ...", in seconds, or nothing
// (also for "time=N/A").
std::optional<double> progress_time(std::string_view line) {
  constexpr std::string_view KEY = "time=";
  std::size_t at = line.rfind(KEY);
  if (at == std::string_view::npos || line.find("frame=") == std::string_view::npos)
    return std::nullopt;
  const char* p = line.data() + at + KEY.size();
  const char* end = line.data() + line.size();
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  int hours = 0, minutes = 0;
  double seconds = 0;
  auto r1 = std::from_chars(p, end, hours);
  if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != ':') return std::nullopt;
  auto r2 = std::from_chars(r1.ptr + 1, end, minutes);
  if (r2.ec != std::errc() || r2.ptr == end || *r2.ptr != ':') return std::nullopt;
  auto r3 = std::from_chars(r2.ptr + 1, end, seconds);
  if (r3.ec != std::errc()) return std::nullopt;
  double total = hours * 3600.0 + minutes * 60.0 + seconds;
  return negative ? -total : total;
}

// Seconds since 1970 on the wall clock, the clock x11grab stamps its frames with.
double wall_clock_now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<double> CaptureLog::v0_real() const {
  std::lock_guard lock(mutex_);
  return v0_real_;
}

std::optional<std::string> CaptureLog::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t CaptureLog::buffered_bytes() const {
  std::lock_guard lock(mutex_);
  return buffer_.size();
}

// A marker can only newly appear in the buffer ending at the byte just added (a cut only
// removes bytes), so testing the end after every byte is the same as searching the whole.
bool CaptureLog::ends_with_marker() const {
  for (std::string_view marker : MARKERS) {
    if (ends_with(marker)) return true;
  }
  return false;
}

bool CaptureLog::ends_with(std::string_view text) const {
  return std::string_view(buffer_).ends_with(text);
}

std::optional<double> CaptureLog::video_written() const {
  std::lock_guard lock(mutex_);
  return video_written_;
}

std::optional<double> CaptureLog::quit_seen() const {
  std::lock_guard lock(mutex_);
  return quit_seen_;
}

bool CaptureLog::wait_for_end(double timeout_s) const {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, std::chrono::duration<double>(std::max(timeout_s, 0.0)),
                         [&] { return log_.has_value(); });
}

std::optional<double> CaptureLog::first_frame() const {
  std::lock_guard lock(mutex_);
  return first_frame_;
}

// At the end of a line: the first input's start stamp, mapped onto the recording clock when it
// is a wall-clock time. Only the first "Duration:" line counts; it belongs to the input.
std::string_view CaptureLog::last_line() const {
  std::size_t begin = buffer_.find_last_of("\r\n", buffer_.size() - 2);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return std::string_view(buffer_.data() + begin, buffer_.size() - 1 - begin);
}

void CaptureLog::read_start_stamp(std::string_view line, double now, double wall_now) {
  std::optional<double> stamp = start_stamp(line);
  if (!stamp) return;
  start_line_seen_ = true;
  if (std::abs(wall_now - *stamp) <= MAX_STAMP_AGE_S) first_frame_ = now - (wall_now - *stamp);
}

void CaptureLog::add(char byte, double now, double wall_now) {
  std::lock_guard lock(mutex_);
  add_locked(byte, now, wall_now);
}

void CaptureLog::add(std::string_view bytes, double now, double wall_now) {
  std::lock_guard lock(mutex_);
  for (char byte : bytes) add_locked(byte, now, wall_now);
}

void CaptureLog::add_locked(char byte, double now, double wall_now) {
  buffer_.push_back(byte);
  if (!v0_real_ && ends_with_marker()) v0_real_ = now;
  if (!quit_seen_ && ends_with(QUIT)) quit_seen_ = now;
  if (buffer_.size() > 1 && (byte == '\n' || byte == '\r')) {
    std::string_view line = last_line();
    if (!start_line_seen_) read_start_stamp(line, now, wall_now);
    if (std::optional<double> written = progress_time(line)) video_written_ = written;
  }
  if (buffer_.size() > MAX_BYTES) buffer_.erase(0, buffer_.size() - CUT_TO_BYTES);
}

std::optional<double> CaptureLog::ended_at() const {
  std::lock_guard lock(mutex_);
  return ended_at_;
}

void CaptureLog::end() {
  const double now = clock_now();
  {
    std::lock_guard lock(mutex_);
    ended_at_ = now;
    log_ = last_chars(decode_utf8(buffer_), LOG_CHARS);
  }
  ended_.notify_all();
}

std::string last_error_line(const std::string& log) {
  // ffmpeg describes its output between the "Press [q]" line and the first progress line;
  // from there on it writes only progress, warnings, errors and its closing figures.
  std::size_t from = log.find("frame=");
  if (from == std::string::npos) from = log.find("Press [q]");
  from = from == std::string::npos ? 0 : log.find_first_of("\r\n", from);
  if (from == std::string::npos) return "";
  return cause_line(std::string_view(log).substr(from));
}

std::string lost_capture_reason(const std::string& log) {
  std::string line = last_error_line(log);
  return says_disk_full(line) ? std::string(DISK_FULL) : line;
}

// A read gives what ffmpeg has written so far without waiting for more, so the bytes of one
// read arrived together and share one time: as exact as reading them one by one, without a
// system call and two clock readings per byte.
void watch_capture(platform::PipeReader pipe, std::shared_ptr<CaptureLog> log) {
  try {
    char chunk[4096];
    for (std::size_t n; (n = pipe.read(chunk, sizeof chunk)) > 0;)
      log->add(std::string_view(chunk, n), clock_now(), wall_clock_now());
  } catch (const std::exception&) {
    // A pipe the system cannot read any more has ended as far as the recorder is concerned.
  }
  try {
    log->end();
  } catch (...) {
    // Out of memory while decoding: the log stays absent, as if the output had not ended.
  }
}

}  // namespace ravik_core
