#include "app/hotkeys.h"

namespace tq_ravik {

Hotkeys::~Hotkeys() {
  listener_.stop();
  if (thread_.joinable()) thread_.join();
}

void Hotkeys::start() {
  thread_ = std::thread([this] { run(); });
}

void Hotkeys::run() {
  // Nothing may escape a thread function; a failure here only costs the shortcuts.
  try {
    listener_.run([this](platform::Hotkey key) {
      if (key == platform::Hotkey::toggle)
        queue_.put(message::Toggle{});
      else
        queue_.put(message::Pause{});
    });
  } catch (...) {
  }
}

}  // namespace tq_ravik
