// The parts of the shortcut listener that both systems share: telling the waiting threads
// which shortcuts run() took. Taking them and waiting for presses are per OS.
#include "platform/hotkeys.h"

namespace platform {

void HotkeyListener::report_listening(const std::array<bool, 2>& held) {
  {
    std::lock_guard lock(mutex_);
    held_ = held;
    listening_ = true;
  }
  changed_.notify_all();
}

bool HotkeyListener::wait_until_listening(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return listening_; });
}

bool HotkeyListener::holds(Hotkey key) const {
  std::lock_guard lock(mutex_);
  return held_[static_cast<int>(key) - 1];
}

}  // namespace platform
