// Child processes with their standard streams: fork and exec on Linux, CreateProcessW on
// Windows (the argument list joined by the C run-time quoting rule of command_line.h).
//
// A child ends when this program ends, however it ends (killed included), unless it is
// started as a hand-off that should outlive it: on Linux it gets SIGTERM as its parent-death
// signal, on Windows it runs in a job object that dies with this program's handle on it. Each
// child starts a process group (Linux) or a job (Windows) of its own, which kill ends whole.
//
// Two kinds of users:
//   - a run to completion: start with standard input on the null device and both outputs on
//     pipes, drain the pipes (each from its own thread, so a child writing megabytes never
//     blocks), wait with a time-out, kill when it runs over;
//   - a long capture: start with standard input on a pipe (to send "q"), standard output on
//     the null device and the error output on a pipe that a watcher thread reads byte by byte;
//     poll whether the child still runs, wait with a time-out, kill.
//
// Ownership: ChildProcess owns the process handle and the standard-input pipe. The output
// pipes are taken out of it (take_stdout/take_stderr) and then belong to whoever reads them,
// so a watcher thread can keep reading after the ChildProcess itself is gone.
//
// Threads: running, wait_for, wait, kill and exit_code may be called from different threads
// at the same time. A pipe end is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owned_handle.h"

namespace platform {

// A failure of the system while starting or handling a child. The text is the system's own
// description of the error with its code, e.g. "[Errno 2] No such file or directory: 'ffmpeg'"
// or "[WinError 2] The system cannot find the file specified."; the code alone ("Errno 2",
// "WinError 2") and, for a child that could not be started, whether its program was to blame
// come with it, so that the user can be told what to do in the program's own words.
class ProcessError : public std::runtime_error {
 public:
  enum class Launch {
    none,             // no start failed: a wait or a read did
    program_missing,  // no file of the program's name
    not_a_program,    // the file is there, but the system cannot run it (damaged, not allowed)
    system,           // the system could start no child now (memory, handles, processes)
  };
  explicit ProcessError(const std::string& text, std::string code = "",
                        Launch launch = Launch::none)
      : std::runtime_error(text), code_(std::move(code)), launch_(launch) {}
  const std::string& code() const { return code_; }
  Launch launch() const { return launch_; }

 private:
  std::string code_;
  Launch launch_;
};

// How one standard stream of a child is connected.
enum class StdStream {
  null_device,  // reads find it empty, writes are discarded
  pipe,         // connected to this process
};

struct ChildOptions {
  StdStream stdin_mode = StdStream::null_device;
  StdStream stdout_mode = StdStream::null_device;
  StdStream stderr_mode = StdStream::null_device;
  // CreateProcessW's creation flags (CREATE_NO_WINDOW for ffmpeg); Linux has no such thing.
  std::uint32_t windows_creation_flags = 0;
  // The child's working folder (UTF-8); empty: this process's own.
  std::string working_dir;
  // The child is ended when this program ends. False for a hand-off to another program (a
  // file opened in its viewer), which lives on by itself.
  bool end_with_program = true;
};

// One end of a pipe to a child: owns the system's handle and closes it when destroyed.
using PipeEnd = OwnedHandle;

// The reading end of a child's output pipe.
class PipeReader : public PipeEnd {
 public:
  using PipeEnd::PipeEnd;

  // Blocks until bytes arrive and gives how many were read into `buffer` (at most `size`);
  // 0 once the child and every other writer have closed the pipe. Throws ProcessError when
  // the system fails, std::logic_error when the pipe is not open.
  std::size_t read(char* buffer, std::size_t size);

  // Reads to the end of the pipe, keeping at most the last `keep_bytes` bytes.
  std::string read_to_end(std::size_t keep_bytes = SIZE_MAX);
};

// The writing end of a child's standard-input pipe.
class PipeWriter : public PipeEnd {
 public:
  using PipeEnd::PipeEnd;

  // Writes all bytes straight into the pipe (nothing is buffered on our side, so there is
  // nothing to flush). Gives false when the pipe is not open or the child no longer reads it;
  // a child that has gone never raises a signal in this process.
  bool write_all(std::string_view bytes);
};

class ChildProcess {
 public:
  // Starts argv[0] with the arguments argv; argv[0] without a folder is looked up by the
  // system's own rule (PATH on Linux, CreateProcessW's search on Windows).
  // Throws ProcessError with the system's description when the child cannot be started, and
  // std::invalid_argument for an empty argv.
  static ChildProcess start(const std::vector<std::string>& argv, const ChildOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that still runs is killed and waited for: no child outlives its owner unnoticed.
  ~ChildProcess();

  // The child's standard input (open only when it was started with StdStream::pipe).
  PipeWriter& stdin_pipe();
  // Hands over the output pipes; an empty reader when the stream is not a pipe or was taken.
  PipeReader take_stdout();
  PipeReader take_stderr();

  // The system's process id.
  std::int64_t pid() const;

  // Whether the child has not ended yet. Does not block.
  bool running();
  // Waits at most `timeout_s` seconds for the child to end; its exit status, or nothing when
  // it still runs. Throws ProcessError when the system fails.
  std::optional<int> wait_for(double timeout_s);
  // Waits for the child to end and gives its exit status.
  int wait();
  // Ends the child at once, and with it every process it started (its process group on Linux,
  // its job object on Windows: a wrapper's real ffmpeg goes too); nothing happens when it has
  // ended. Does not wait; running, wait_for and wait count those processes too from then on,
  // so that their files are closed once a wait has seen the end.
  void kill();
  // The exit status once the child has ended (and that was seen by running or a wait):
  // the program's exit code, or minus the signal number when a signal ended it (Linux).
  std::optional<int> exit_code();

  // The system's hold on the child: its handle and how its end is seen (one per OS).
  struct Impl;

 private:
  // Impl is complete only in its OS's file, which defines how it goes.
  struct ImplDeleter {
    void operator()(Impl* impl) const;
  };
  using ImplPtr = std::unique_ptr<Impl, ImplDeleter>;

  ChildProcess(ImplPtr impl, std::int64_t pid, PipeWriter stdin_pipe, PipeReader stdout_pipe,
               PipeReader stderr_pipe);

  ImplPtr impl_;
  std::int64_t pid_ = 0;
  PipeWriter stdin_pipe_;
  PipeReader stdout_pipe_;
  PipeReader stderr_pipe_;
};

}  // namespace platform
