// Tk variables: a global Tcl variable with a fresh name that widgets show and change
// (-variable, -textvariable) and the program reads, writes and watches.
//
// Widgets and the program share a variable through std::shared_ptr, so it stays alive as
// long as anything bound to it does; the Tcl variable is unset when the last holder lets go.
// Window thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace tq_ravik::tk {

class Variable {
 public:
  using WatchId = int;

  Variable(Interp& interp, std::string_view initial);
  virtual ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  // The variable's global Tcl name, for -variable and -textvariable options.
  const std::string& name() const { return name_; }

  std::string text() const;
  void set_text(std::string_view value);

  // Calls `fn` after every write, by the program or by a widget. Errors it throws are
  // swallowed like those of any callback. Returns an id for unwatch.
  WatchId watch(std::function<void()> fn);
  void unwatch(WatchId id);

  // Tcl's write trace calls this; public only for the trace procedure.
  void notify_watchers();

 private:
  std::weak_ptr<InterpState> state_;
  std::string name_;
  WatchId next_watch_ = 0;
  std::map<WatchId, std::shared_ptr<std::function<void()>>> watchers_;
};

class StringVar : public Variable {
 public:
  StringVar(Interp& interp, std::string_view initial = "") : Variable(interp, initial) {}
  std::string get() const { return text(); }
  void set(std::string_view value) { set_text(value); }
};

class BoolVar : public Variable {
 public:
  BoolVar(Interp& interp, bool initial = false) : Variable(interp, initial ? "1" : "0") {}
  // Any of Tcl's truth words counts ("1", "true", "yes", "on"); anything else is false.
  bool get() const;
  void set(bool value) { set_text(value ? "1" : "0"); }
};

}  // namespace tq_ravik::tk
