#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/x11/errno_text.h"

extern char** environ;

namespace platform {
namespace {

using x11::errno_text;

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
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    throw ProcessError(errno_text(error), "Errno " + std::to_string(error),
                       ProcessError::Launch::system);
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// ---- starting a child ----
//
// posix_spawn cannot tie a child's life to this program, so children are forked and set up by
// hand: between fork and exec the child runs only async-signal-safe calls on data prepared
// before the fork (another thread may hold the allocator's lock at the moment of the fork).
//
// The parent-death signal fires when the thread that forked the child ends, not the process,
// and children are started from short-lived worker threads. So every fork happens on one
// thread that lives as long as the process.

// Signal that ends a child when this program ends: ffmpeg takes SIGTERM like "q" and closes
// its file properly.
constexpr int END_WITH_PROGRAM_SIGNAL = SIGTERM;

// Whether a start that failed with `error` was the program file's fault. A missing
// interpreter of a script also fails with ENOENT, as a missing program does: the file decides.
ProcessError::Launch launch_kind(int error, const std::string& file,
                                 const std::string& working_dir) {
  struct stat info;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      if (file.empty() || stat(file.c_str(), &info) != 0)
        return ProcessError::Launch::program_missing;
      if (!working_dir.empty() && stat(working_dir.c_str(), &info) != 0)
        return ProcessError::Launch::system;
      return ProcessError::Launch::not_a_program;
    case EACCES:
    case EPERM:
    case ENOEXEC:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case ELIBBAD:
      return ProcessError::Launch::not_a_program;
    default:
      return ProcessError::Launch::system;
  }
}

// The failure of a start, in the system's words and with its code.
ProcessError launch_error(int error, const std::string& name, const std::string& file,
                          const std::string& working_dir = "") {
  return ProcessError(errno_text(error, name), "Errno " + std::to_string(error),
                      launch_kind(error, file, working_dir));
}

// Where argv[0] is, by the command search of execvp: a name with a slash as it stands, else
// the first executable file of that name in a PATH folder (an empty entry is the current
// folder). Throws ProcessError the way a failed exec would.
std::string find_program_file(const std::string& name) {
  if (name.empty()) throw launch_error(ENOENT, name, name);
  if (name.find('/') != std::string::npos) return name;
  const char* path_env = getenv("PATH");
  const std::string path = path_env ? path_env : "/bin:/usr/bin";
  int error = ENOENT;
  std::string last_refused;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = path.find(':', begin);
    std::string folder = path.substr(begin, end == std::string::npos ? end : end - begin);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      error = EACCES;
      last_refused = candidate;
    }
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  throw launch_error(error, name, error == EACCES ? last_refused : "");
}

// One standard stream as the child will see it: a descriptor of ours to put there, or the
// null device.
struct ChildStream {
  int target = -1;     // 0, 1 or 2
  int source = -1;     // our descriptor for the child's end; -1: the null device
  int null_flags = 0;  // how the null device is opened
};

// Everything the forked child needs, made before the fork.
struct ChildPlan {
  std::string file;
  std::vector<char*> argv;
  char** envp = nullptr;
  ChildStream streams[3];
  bool end_with_program = true;
  std::string working_dir;  // empty: this process's own
  pid_t parent = 0;
  int report_fd = -1;  // the child writes its errno here when it cannot exec
};

// The child tells the parent why it could not become the program, and ends.
[[noreturn]] void child_failed(int report_fd, int error) {
  while (write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// The child's side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_child(const ChildPlan& plan) {
  auto fail = [&](int error) { child_failed(plan.report_fd, error); };
  // A fresh program starts with default signal actions and nothing blocked, whatever this
  // program installed or blocked for itself (its handlers must not run in the child).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &default_action, nullptr);
  }
  if (plan.end_with_program) {
    if (prctl(PR_SET_PDEATHSIG, END_WITH_PROGRAM_SIGNAL) != 0) fail(errno);
    // The program may have ended before the signal was armed: nothing would fire then.
    if (getppid() != plan.parent) _exit(127);
  }
  // A group of its own, which a kill ends whole: whatever the child starts (a wrapper's real
  // ffmpeg) ends with it. It also keeps the terminal's Ctrl+C to this program, which ends its
  // recording itself. Without the group only the child itself is killed.
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // First every source above 2, so that putting one stream in place never overwrites another
  // stream's source; the copies close on exec.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    const ChildStream& s = plan.streams[i];
    int fd = s.source >= 0 ? s.source : open("/dev/null", s.null_flags | O_CLOEXEC);
    if (fd < 0) fail(errno);
    moved[i] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved[i] < 0) fail(errno);
  }
  for (int i = 0; i < 3; ++i) {
    if (dup2(moved[i], plan.streams[i].target) < 0) fail(errno);
  }
  if (!plan.working_dir.empty() && chdir(plan.working_dir.c_str()) != 0) fail(errno);
  execve(plan.file.c_str(), plan.argv.data(), plan.envp);
  child_failed(plan.report_fd, errno);
}

// Runs jobs on the one thread that forks every child. The thread lives as long as the
// process (the object is never destroyed, so no exit handler waits for it) and blocks every
// signal, which a forked child inherits until it has put the default actions back.
class ForkThread {
 public:
  static ForkThread& instance() {
    static ForkThread* const thread = new ForkThread;
    return *thread;
  }

  // Runs `job` on the forking thread and waits for it; what it throws is thrown here.
  void run(const std::function<void()>& job) {
    Task task{&job, nullptr, false};
    std::unique_lock lock(mutex_);
    tasks_.push_back(&task);
    wake_.notify_one();
    done_.wait(lock, [&] { return task.done; });
    if (task.error) std::rethrow_exception(task.error);
  }

 private:
  struct Task {
    const std::function<void()>* job;
    std::exception_ptr error;
    bool done = false;
  };

  ForkThread() {
    sigset_t all, previous;
    sigfillset(&all);
    // The new thread starts with the mask of the one that creates it.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      std::thread([this] { serve(); }).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

  [[noreturn]] void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      Task* task = tasks_.front();
      tasks_.pop_front();
      lock.unlock();
      try {
        (*task->job)();
      } catch (...) {
        task->error = std::current_exception();
      }
      lock.lock();
      task->done = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Task*> tasks_;
};

// Forks and execs the planned child; its pid. Throws ProcessError with the errno of a failed
// exec (or set-up) as the child reported it.
pid_t fork_child(ChildPlan& plan) {
  Pipe report = make_pipe();
  plan.report_fd = report.write_end.get();
  plan.parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw launch_error(errno, plan.argv[0], plan.file);
  if (pid == 0) become_child(plan);
  report.write_end = Fd();
  int error = 0;
  ssize_t n;
  do {
    n = read(report.read_end.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return pid;  // the report pipe closed on exec: the program runs
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  throw launch_error(error, plan.argv[0], plan.file, plan.working_dir);
}

// Our end of a standard stream of the child, and the plan of the child's end.
Fd connect_stream(ChildStream& stream, int target, StdStream mode, Fd& child_end) {
  stream.target = target;
  if (mode == StdStream::null_device) {
    stream.null_flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    return Fd();
  }
  Pipe pipe = make_pipe();
  const bool child_reads = target == STDIN_FILENO;
  child_end = std::move(child_reads ? pipe.read_end : pipe.write_end);
  stream.source = child_end.get();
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
    ssize_t n = ::read(static_cast<int>(get()), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw ProcessError(errno_text(errno));
  }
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
    ssize_t n = ::write(static_cast<int>(get()), bytes.data(), bytes.size());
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

// ---- the child ----

struct ChildProcess::Impl {
  pid_t pid = -1;
  std::mutex mutex;  // guards reaping, so kill never hits a recycled process id
  bool reaped = false;
  int status = 0;
  bool group_killed = false;  // kill sent to the child's whole group

  // Whether nothing of the killed group is left. The child's own id names the group: no new
  // process takes that number while any member, the unreaped child included, remains.
  bool group_gone() const { return ::kill(-pid, 0) != 0 && errno == ESRCH; }

  // Whether the child has ended, and after a kill everything it started too. The caller holds
  // `mutex`.
  bool ended_locked() { return poll_locked() && (!group_killed || group_gone()); }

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
  ChildPlan plan;
  plan.file = find_program_file(argv[0]);
  plan.end_with_program = options.end_with_program;
  plan.working_dir = options.working_dir;
  // The child changes folder before exec: a program named relative to ours must stay found.
  if (!plan.working_dir.empty() && plan.file.front() != '/')
    plan.file = std::filesystem::current_path().string() + "/" + plan.file;
  plan.envp = environ;
  plan.argv.reserve(argv.size() + 1);
  for (const std::string& arg : argv) plan.argv.push_back(const_cast<char*>(arg.c_str()));
  plan.argv.push_back(nullptr);
  Fd child_in, child_out, child_err;
  Fd our_in = connect_stream(plan.streams[0], STDIN_FILENO, options.stdin_mode, child_in);
  Fd our_out = connect_stream(plan.streams[1], STDOUT_FILENO, options.stdout_mode, child_out);
  Fd our_err = connect_stream(plan.streams[2], STDERR_FILENO, options.stderr_mode, child_err);

  ImplPtr impl(new Impl);
  ForkThread::instance().run([&] { impl->pid = fork_child(plan); });
  const pid_t pid = impl->pid;
  return ChildProcess(std::move(impl), pid, PipeWriter(our_in.release()),
                      PipeReader(our_out.release()), PipeReader(our_err.release()));
}

void ChildProcess::ImplDeleter::operator()(Impl* impl) const {
  delete impl;
}

bool ChildProcess::running() {
  std::lock_guard lock(impl_->mutex);
  return !impl_->ended_locked();
}

std::optional<int> ChildProcess::exit_code() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ended_locked()) return std::nullopt;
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
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->poll_locked())
      throw ProcessError("waitid reported an end that waitpid did not see");
  }
  // The rest of a killed group: SIGKILL leaves them a moment at most (a member this program
  // may not signal is not waited for long).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(impl_->mutex);
      if (impl_->ended_locked() || std::chrono::steady_clock::now() > limit) return impl_->status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill() {
  std::lock_guard lock(impl_->mutex);
  // Until the child is reaped its id still names its group.
  if (impl_->reaped) return;
  impl_->group_killed = ::kill(-impl_->pid, SIGKILL) == 0;
  ::kill(impl_->pid, SIGKILL);
}

}  // namespace platform
