// The main window's message queue: the only way other threads (hotkeys, workers) reach the
// window thread, which drains it every 100 ms.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tq_ravik {

// What finishing ends with: the final file's path, or the error text to show.
struct FinishResult {
  std::string path;
  std::string err;
  double duration_s = 0.0;  // the video's length when finishing knows it, else 0
};

// One queue item: kind "toggle" or "pause" (hotkeys), "status" with `text` (progress while
// finishing), "done" with `result` (the finishing worker's last item), "pause failed" or
// "resume failed" with `text` (that worker's error), "end" (a request from outside to end
// the program) or "reply" with `reply` (a worker's answer to another window of the program,
// run on the window thread as it is).
struct QueueMessage {
  std::string kind;
  std::string text;
  FinishResult result;
  std::function<void()> reply{};
};

class MessageQueue {
 public:
  void put(QueueMessage message) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(message));
  }

  std::optional<QueueMessage> get_nowait() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    QueueMessage front = std::move(items_.front());
    items_.pop_front();
    return front;
  }

 private:
  std::mutex mutex_;
  std::deque<QueueMessage> items_;
};

}  // namespace tq_ravik
