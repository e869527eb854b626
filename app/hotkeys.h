// The background thread that turns the global shortcuts into messages for the main window:
// Ctrl+Shift+R puts "toggle" and Ctrl+Shift+P puts "pause" into its queue. It never touches
// a window.
#pragma once

#include <chrono>
#include <thread>

#include "app/message_queue.h"
#include "platform/hotkeys.h"

namespace tq_ravik {

class Hotkeys {
 public:
  // `queue` must outlive this object.
  explicit Hotkeys(MessageQueue& queue) : queue_(queue) {}
  // Gives the shortcuts back and ends the thread.
  ~Hotkeys();
  Hotkeys(const Hotkeys&) = delete;
  Hotkeys& operator=(const Hotkeys&) = delete;

  // Starts the thread; call once.
  void start();

  // The thread's body: listens until the object is destroyed.
  void run();

  // Waits until the shortcuts are taken (or refused); for tests and start-up checks.
  bool wait_until_listening(std::chrono::milliseconds timeout) {
    return listener_.wait_until_listening(timeout);
  }

 private:
  MessageQueue& queue_;
  platform::HotkeyListener listener_;
  std::thread thread_;
};

}  // namespace tq_ravik
