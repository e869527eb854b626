// The two system-wide shortcuts: Ctrl+Shift+R and Ctrl+Shift+P, heard on a thread of their
// own, also while the program's windows are hidden or minimised.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// The shortcuts, numbered by the id they are registered with.
enum class Hotkey { toggle = 1, pause = 2 };  // Ctrl+Shift+R, Ctrl+Shift+P

class HotkeyListener {
 public:
  HotkeyListener();
  ~HotkeyListener();
  HotkeyListener(const HotkeyListener&) = delete;
  HotkeyListener& operator=(const HotkeyListener&) = delete;

  // Takes both shortcuts for the calling thread, then reports every press to on_press on that
  // thread until stop() is called, and gives the shortcuts back before returning. A key held
  // down is one press. A shortcut that another program already holds stays with that program
  // and never fires here. on_press must not throw.
  void run(const std::function<void(Hotkey)>& on_press);

  // Makes run() return soon; callable from any thread, before or while run() runs.
  void stop();

  // Waits until run() has tried to take both shortcuts; false when the wait ran out first.
  bool wait_until_listening(std::chrono::milliseconds timeout);

  // Whether run() holds the shortcut (meaningful once it is listening).
  bool holds(Hotkey key) const;

  // What run() needs on this system to wait for presses and to be woken by stop().
  struct State;

 private:
  // run() tells, once it has tried to take the shortcuts, which ones it holds (by id - 1).
  void report_listening(const std::array<bool, 2>& held);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool listening_ = false;      // guarded by mutex_
  std::array<bool, 2> held_{};  // guarded by mutex_
  std::unique_ptr<State> state_;
};

}  // namespace platform
