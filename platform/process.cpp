// The OS-independent parts of a child process: its ownership, its pipes and its end with its
// owner. Starting, waiting and killing are per OS.
#include <utility>

#include "platform/process.h"

namespace platform {

ChildProcess::ChildProcess(ImplPtr impl, std::int64_t pid, PipeWriter stdin_pipe,
                           PipeReader stdout_pipe, PipeReader stderr_pipe)
    : impl_(std::move(impl)),
      pid_(pid),
      stdin_pipe_(std::move(stdin_pipe)),
      stdout_pipe_(std::move(stdout_pipe)),
      stderr_pipe_(std::move(stderr_pipe)) {}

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
  return stdin_pipe_;
}

PipeReader ChildProcess::take_stdout() {
  return std::move(stdout_pipe_);
}

PipeReader ChildProcess::take_stderr() {
  return std::move(stderr_pipe_);
}

std::int64_t ChildProcess::pid() const {
  return pid_;
}

}  // namespace platform
