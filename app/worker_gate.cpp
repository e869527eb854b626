/*
 * Guards one running flag with a mutex: try_run sets it before launching a detached thread, which
 * clears it and wakes the waiters once the job returns or throws.
 */
#include "app/worker_gate.h"

#include <thread>

namespace tq_ravik {

bool WorkerGate::try_run(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running) return false;
    state_->running = true;
  }
  try {
    std::thread([state = state_, job = std::move(job)] {
      try {
        job();
      } catch (...) {
        // A failed job ends its thread only; nothing is shown.
      }
      std::lock_guard lock(state->mutex);
      state->running = false;
      state->idle.notify_all();
    }).detach();
  } catch (...) {
    // No thread started to clear the flag; left set, it would make every later try_run return
    // false.
    std::lock_guard lock(state_->mutex);
    state_->running = false;
    throw;
  }
  return true;
}

bool WorkerGate::busy() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

void WorkerGate::wait_idle() const {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return !state_->running; });
}

}  // namespace tq_ravik
