// C++ callables as Tcl commands, and event bindings on top of them.
//
// A Command registers a fresh Tcl command that calls the C++ handler; its name() goes where
// Tk expects a script (-command options, menus). The Tcl command lives exactly as long as the
// Command object. Every exception the handler throws is caught at this boundary: the user
// sees nothing, the event loop goes on, and the message reaches report_callback_error.
// A handler may destroy its own Command (or the widget holding it) while it runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"

namespace tq_ravik::tk {

class Command {
 public:
  // Receives the words the command was called with (without its own name).
  using Handler = std::function<void(const std::vector<std::string>& args)>;

  Command() = default;
  Command(Interp& interp, std::function<void()> handler);
  Command(Interp& interp, Handler handler);
  Command(Command&& other) noexcept;
  Command& operator=(Command&& other) noexcept;
  ~Command();

  // The command's Tcl name, a script by itself.
  const std::string& name() const { return name_; }
  // A script that calls the command with `args` appended, quoted safely.
  std::string script(const Words& args) const;
  bool empty() const { return name_.empty(); }
  // Unregisters the command now.
  void reset();

 private:
  std::weak_ptr<InterpState> state_;
  std::string name_;
  void* token_ = nullptr;
  std::shared_ptr<bool> registered_;
};

// The fields of a Tk event that handlers use; fields an event does not have are 0 or empty.
struct Event {
  int x = 0, y = 0;            // pointer, relative to the event's window
  int x_root = 0, y_root = 0;  // pointer, on the screen
  int width = 0, height = 0;   // <Configure>: the window's new size
  int delta = 0;               // <MouseWheel>
  std::string widget;          // the event's window path (%W)
  std::string keysym;          // key events
};

// A binding of an event sequence on a window (or bind tag) to a C++ handler. The binding is
// removed again when the object is destroyed, other bindings of the same sequence staying.
class Binding {
 public:
  Binding() = default;
  Binding(Interp& interp, std::string tag, std::string sequence,
          std::function<void(const Event&)> handler);
  Binding(Binding&& other) noexcept;
  Binding& operator=(Binding&& other) noexcept;
  ~Binding();

 private:
  void unbind();

  std::weak_ptr<InterpState> state_;
  std::string tag_;
  std::string sequence_;
  std::string script_;
  Command command_;
};

}  // namespace tq_ravik::tk
