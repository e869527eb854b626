#include "platform/termination.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {
namespace {

// The handler's end of the pipe; set once before the handlers are installed.
std::atomic<int> wake_fd{-1};

// Shared with the reading thread, which lives as long as the process: never destroyed, so
// no exit handler pulls it away from under that thread.
struct Listener {
  std::mutex mutex;
  std::function<void()> on_request;
};
Listener& listener() {
  static Listener* const instance = new Listener;
  return *instance;
}

// Async-signal-safe: one write, errno kept for the interrupted code. A full pipe already
// holds a request that has not been read, so a failed write loses nothing.
void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  ssize_t ignored = write(wake_fd.load(std::memory_order_relaxed), &byte, 1);
  (void)ignored;
  errno = saved;
}

void read_requests(int read_fd) {
  char bytes[64];
  for (;;) {
    ssize_t n = read(read_fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::function<void()> call;
    {
      std::lock_guard lock(listener().mutex);
      call = listener().on_request;
    }
    for (ssize_t i = 0; i < n && call; ++i) {
      try {
        call();
      } catch (...) {
        // A failing receiver loses that request only.
      }
    }
  }
}

void install() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  wake_fd.store(fds[1]);
  // The reading thread must not take the signals itself (its read would be interrupted for
  // nothing); it starts with every signal blocked.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    std::thread(read_requests, fds[0]).detach();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void on_termination_request(std::function<void()> on_request) {
  {
    std::lock_guard lock(listener().mutex);
    listener().on_request = std::move(on_request);
  }
  static std::once_flag installed;
  std::call_once(installed, install);
}

// A session's end is a SIGTERM like any other request; nothing answers it that could wait.
void hold_session_end(const std::string&) {}

void release_session_end() {}

}  // namespace platform
