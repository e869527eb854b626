// The main window's message queue: the only way other threads (hotkeys, workers) reach the
// window thread, which drains it every 100 ms.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace tq_ravik {

// What finishing ends with: the final file's path, or the error text to show; neither when a
// start was cancelled and nothing was made.
struct FinishResult {
  std::string path;
  std::string err;
  double duration_s = 0.0;  // the video's length when finishing knows it, else 0
};

// The queue's items, one type for each thing that can be asked of the window thread.
namespace message {
// The start/stop shortcut was pressed.
struct Toggle {};
// The pause shortcut was pressed.
struct Pause {};
// The recorder's start, run off the window thread, has ended: it records now, or it failed
// with `text` (the recorder's error) and has cleaned up after itself.
struct Started {};
struct StartFailed {
  std::string text;
};
// A pause (or resume) worker has closed (or opened) its segment.
struct PauseDone {
  bool paused = false;
};
// Progress while finishing, for the status line.
struct Progress {
  std::string text;
};
// The finishing worker's last item.
struct Done {
  FinishResult result;
};
// The pause or resume worker failed with `text` (the recorder's error).
struct PauseFailed {
  std::string text;
};
struct ResumeFailed {
  std::string text;
};
// A request from outside to end the program.
struct End {};
// A worker's answer to another window of the program, run on the window thread as it is.
struct Reply {
  std::function<void()> run;
};
}  // namespace message

using QueueMessage =
    std::variant<message::Toggle, message::Pause, message::Started, message::StartFailed,
                 message::PauseDone, message::Progress, message::Done, message::PauseFailed,
                 message::ResumeFailed, message::End, message::Reply>;

// One handler per message type for std::visit, from lambdas:
// std::visit(Handlers{[](const message::Toggle&) {...}, ...}, item).
template <class... Lambdas>
struct Handlers : Lambdas... {
  using Lambdas::operator()...;
};
template <class... Lambdas>
Handlers(Lambdas...) -> Handlers<Lambdas...>;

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
