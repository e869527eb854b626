// At most one background job at a time, and a way for another thread to wait until none runs:
// the main window keeps the recorder's pause and resume apart this way, and the finishing
// worker waits on it before it finishes the recording.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tq_ravik {

class WorkerGate {
 public:
  WorkerGate() : state_(std::make_shared<State>()) {}

  // Starts `job` on a new background thread unless an earlier job still runs; tells whether
  // it started. Nothing `job` throws leaves its thread.
  bool try_run(std::function<void()> job);
  // Whether a job runs now.
  bool busy() const;
  // Blocks until no job runs. Any thread.
  void wait_idle() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    bool running = false;
  };
  // Shared with the job's thread, which may outlive the gate's owner.
  std::shared_ptr<State> state_;
};

}  // namespace tq_ravik
