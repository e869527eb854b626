#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {
namespace {

// The system's description of an errno value: "[Errno 2] No such file or directory".
std::string errno_text(int code) {
  char buffer[256];
  return "[Errno " + std::to_string(code) + "] " + strerror_r(code, buffer, sizeof buffer);
}

// The same, naming the file it is about: "[Errno 2] No such file or directory: 'ffmpeg'".
std::string errno_text(int code, const std::string& file) {
  return errno_text(code) + ": '" + file + "'";
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// Both ends close on exec, so no other child started meanwhile inherits them and keeps the
// pipe open; the child's own end is dup'ed onto its standard stream, which clears the flag.
Pipe make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw ProcessError(errno_text(errno));
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  // The child starts with no blocked signals and SIGPIPE at its default, whatever this
  // process or the calling thread set for itself.
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Connects standard stream `target` of the child; gives our end of the pipe when it is one.
Fd connect_stream(SpawnFileActions& actions, int target, StdStream mode, Fd& child_end) {
  if (mode == StdStream::null_device) {
    int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", flags, 0);
    return Fd();
  }
  Pipe pipe = make_pipe();
  const bool child_reads = target == STDIN_FILENO;
  child_end = std::move(child_reads ? pipe.read_end : pipe.write_end);
  posix_spawn_file_actions_adddup2(actions.get(), child_end.get(), target);
  return std::move(child_reads ? pipe.write_end : pipe.read_end);
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return status;
}

}  // namespace

// ---- pipe ends ----

std::size_t PipeReader::read(char* buffer, std::size_t size) {
  if (!is_open()) throw std::logic_error("read from a closed pipe");
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw ProcessError(errno_text(errno));
  }
}

void PipeReader::close() {
  if (is_open()) ::close(static_cast<int>(std::exchange(handle_, invalid_handle)));
}

bool PipeWriter::write_all(std::string_view bytes) {
  if (!is_open()) return false;
  // A write to a pipe whose reader has gone raises SIGPIPE in the writing thread. Block it
  // around the write and take a signal we caused off the thread, so the write just fails.
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  int error = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == EPIPE && !was_pending) {
    timespec no_wait{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

void PipeWriter::close() {
  if (is_open()) ::close(static_cast<int>(std::exchange(handle_, PipeReader::invalid_handle)));
}

// ---- the child ----

struct ChildProcess::Impl {
  pid_t pid = -1;
  std::mutex mutex;  // guards reaping, so kill never hits a recycled process id
  bool reaped = false;
  int status = 0;
  PipeWriter stdin_pipe;
  PipeReader stdout_pipe;
  PipeReader stderr_pipe;

  // Reaps the child when it has ended; true then. The caller holds `mutex`.
  bool poll_locked() {
    if (reaped) return true;
    for (;;) {
      int raw = 0;
      pid_t r = waitpid(pid, &raw, WNOHANG);
      if (r == pid) {
        reaped = true;
        status = decode_status(raw);
        return true;
      }
      if (r == 0) return false;
      if (errno != EINTR) throw ProcessError(errno_text(errno));
    }
  }
};

ChildProcess ChildProcess::start(const std::vector<std::string>& argv,
                                 const ChildOptions& options) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess::start needs a program");
  SpawnFileActions actions;
  Fd child_in, child_out, child_err;
  Fd our_in = connect_stream(actions, STDIN_FILENO, options.stdin_mode, child_in);
  Fd our_out = connect_stream(actions, STDOUT_FILENO, options.stdout_mode, child_out);
  Fd our_err = connect_stream(actions, STDERR_FILENO, options.stderr_mode, child_err);
  if (!options.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir.c_str());
  SpawnAttributes attributes;

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  auto impl = std::make_unique<Impl>();
  int rc = posix_spawnp(&impl->pid, argv[0].c_str(), actions.get(), attributes.get(), args.data(),
                        environ);
  if (rc != 0) throw ProcessError(errno_text(rc, argv[0]));
  if (our_in.get() >= 0) impl->stdin_pipe = PipeWriter(our_in.release());
  if (our_out.get() >= 0) impl->stdout_pipe = PipeReader(our_out.release());
  if (our_err.get() >= 0) impl->stderr_pipe = PipeReader(our_err.release());
  return ChildProcess(std::move(impl));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;

ChildProcess::~ChildProcess() {
  if (!impl_) return;
  try {
    if (running()) {
      kill();
      wait();
    }
  } catch (...) {
    // Nothing more can be done for a child the system no longer lets us wait for.
  }
}

PipeWriter& ChildProcess::stdin_pipe() {
  return impl_->stdin_pipe;
}
PipeReader ChildProcess::take_stdout() {
  return std::move(impl_->stdout_pipe);
}
PipeReader ChildProcess::take_stderr() {
  return std::move(impl_->stderr_pipe);
}
std::int64_t ChildProcess::pid() const {
  return impl_->pid;
}

bool ChildProcess::running() {
  std::lock_guard lock(impl_->mutex);
  return !impl_->poll_locked();
}

std::optional<int> ChildProcess::exit_code() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->poll_locked()) return std::nullopt;
  return impl_->status;
}

std::optional<int> ChildProcess::wait_for(double timeout_s) {
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::duration<double>(std::max(0.0, timeout_s));
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::min(limit, std::chrono::duration<double>(1e9)));
  // Polling keeps the reaping under the lock; the pause grows to 10 ms so that short jobs
  // are seen ending quickly and long waits cost next to nothing.
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    if (auto status = exit_code()) return status;
    auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

int ChildProcess::wait() {
  // Block until the child has ended without reaping it, then reap it under the lock.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno == EINTR) continue;
    if (errno == ECHILD) break;  // already reaped by another caller
    throw ProcessError(errno_text(errno));
  }
  std::lock_guard lock(impl_->mutex);
  if (!impl_->poll_locked()) throw ProcessError("waitid reported an end that waitpid did not see");
  return impl_->status;
}

void ChildProcess::kill() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->poll_locked()) ::kill(impl_->pid, SIGKILL);
}

}  // namespace platform
