#include "app/worker.h"

#include <exception>
#include <thread>
#include <utility>

#include "core/error.h"

namespace tq_ravik {

namespace {

// The job's answer; a throw becomes the failure's answer.
std::optional<QueueMessage> answer_of(const Worker::Job& job, const Worker::Failure& failure) {
  try {
    return job();
  } catch (const std::exception& error) {
    return failure(ravik_core::user_text(error));
  } catch (...) {
    return failure(ravik_core::unknown_failure_text());
  }
}

}  // namespace

void Worker::one_ended(State& state) {
  std::lock_guard lock(state.mutex);
  --state.running;
  state.idle.notify_all();
}

Worker::Worker(std::shared_ptr<MessageQueue> queue)
    : queue_(std::move(queue)), state_(std::make_shared<State>()) {}

void Worker::run(Job job, Failure failure) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->running;
  }
  start(std::move(job), std::move(failure));
}

bool Worker::try_run(Job job, Failure failure) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running > 0) return false;
    ++state_->running;
  }
  start(std::move(job), std::move(failure));
  return true;
}

void Worker::start(Job job, Failure failure) {
  try {
    std::thread([queue = queue_, state = state_, job = std::move(job),
                 failure = std::move(failure)] {
      try {
        if (std::optional<QueueMessage> answer = answer_of(job, failure))
          queue->put(std::move(*answer));
      } catch (...) {
        // Only a failure that itself threw, or a queue out of memory: the job ends unheard
        // rather than take the process down with it.
      }
      one_ended(*state);
    }).detach();
  } catch (...) {
    one_ended(*state_);
    throw;
  }
}

bool Worker::busy() const {
  std::lock_guard lock(state_->mutex);
  return state_->running > 0;
}

void Worker::wait_idle() const {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait(lock, [this] { return state_->running == 0; });
}

}  // namespace tq_ravik
