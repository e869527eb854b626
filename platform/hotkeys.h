// The two system-wide shortcuts: Ctrl+Shift+R and Ctrl+Shift+P, heard on a thread of their
// own, also while the program's windows are hidden or minimised.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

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

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform
