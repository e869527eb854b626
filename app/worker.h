// The one way work leaves the window thread and comes back: each job runs on a thread of its
// own, and what it ends with goes into the main window's queue, which the window thread drains.
// Nothing a job throws leaves its thread: the exception becomes the job's failure message.
//
// A worker can also keep its jobs apart (try_run starts nothing while one of its jobs still
// runs) and let another thread wait until none of them runs: the main window keeps the
// recorder's pause and resume apart this way, and finishing waits on it before it finishes the
// recording.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/message_queue.h"

namespace tq_ravik {

class Worker {
 public:
  // Runs off the window thread; the message it returns, if any, is its answer.
  using Job = std::function<std::optional<QueueMessage>()>;
  // The answer of a job that threw, made from what the user is told of it
  // (ravik_core::user_text: a UserError's own text, a failure of the system in the program's
  // words with its code). Runs on the job's thread.
  using Failure = std::function<QueueMessage(const std::string& error)>;

  // Answers go into `queue`, shared with the jobs' threads, which may outlive the worker.
  explicit Worker(std::shared_ptr<MessageQueue> queue);

  // Starts `job` on a new thread and returns at once. Its answer is in the queue before the
  // worker counts it as ended, so whoever saw the worker idle finds the answer in the queue.
  // Throws when no thread can be started.
  void run(Job job, Failure failure);
  // As run, unless a job of this worker still runs; tells whether it started.
  bool try_run(Job job, Failure failure);
  // Whether a job of this worker runs now.
  bool busy() const;
  // Blocks until no job of this worker runs. Any thread; copies of a worker share its jobs.
  void wait_idle() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
  };
  void start(Job job, Failure failure);
  static void one_ended(State& state);

  std::shared_ptr<MessageQueue> queue_;
  // Shared with the jobs' threads.
  std::shared_ptr<State> state_;
};

}  // namespace tq_ravik
