// Running ffmpeg to its end: the process runner, the duration probe and the small copy.
// Each call blocks its thread until its child has ended or has been killed; calls on
// different threads share nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace ravik_core {

// ok and an empty error on exit status 0; otherwise the last 800 characters of the child's
// error output (UTF-8, invalid bytes as U+FFFD; empty when it wrote nothing), or the
// launch_failure_text of a child that could not be started, or the time-out text.
struct CommandResult {
  bool ok = false;
  std::string error;
};

// Runs `cmd` (program first) without a console window, standard input empty, both outputs
// drained; after `timeout_s` seconds the child is killed and the result reads
// "Command '[...]' timed out after N seconds". A non-empty `working_dir` is the child's
// working folder.
CommandResult run(const std::vector<std::string>& cmd,
                  std::optional<double> timeout_s = std::nullopt,
                  const std::string& working_dir = "");

// The length in seconds of a video from ffmpeg's "Duration: H:M:S.ss" line (30 s at most);
// 0.0 when it cannot tell.
double probe_duration(const std::string& ff, const std::string& path);

// The small copy's path: `src` without its extension, then "_kicik.mp4".
std::string small_copy_path(const std::string& src);

// Makes the small copy of `src` (at most 720 lines) beside it, overwriting an earlier one, and
// gives its path. `ff` empty: ffmpeg_path(). Throws UserError "Kiçiltmək alınmadı: " + the
// failure_reason of the failure's text (at most 300 characters).
std::string compress(const std::string& src, const std::string& ff = "");

// What the user is told when `program` (ffmpeg) could not be started: what to do about it in
// the program's own words, then the system's code for support in brackets:
// "ffmpeg tapılmadı — proqramı yenidən quraşdırın. (kod: WinError 2)" when there is no such
// file, "ffmpeg.exe işə düşmədi — proqramı yenidən quraşdırın. (kod: WinError 193)" when the
// file is there but no program the system can run, and a restart for a system that could start
// nothing. A failure that was no start (a wait, a read) keeps the system's own text.
std::string launch_failure_text(const std::string& program, const platform::ProcessError& error);

// Internal step of probe_duration: hours × 3600 + minutes × 60 + seconds of the first
// "Duration: H:M:S[.f]" in ffmpeg's banner; 0.0 without one.
double parse_duration(const std::string& banner);

// Internal step of run: the time-out text for a command.
std::string timeout_text(const std::vector<std::string>& cmd, double timeout_s);

}  // namespace ravik_core
