/*
 * Ties a global Tcl variable to C++ watchers through a write trace. A write by set_text or by a
 * widget makes Tcl call on_write, which runs the watchers before the write returns. The value
 * lives only in Tcl, and the interpreter is held weakly because it may go first.
 */
#include "tk/variable.h"

#include <tcl.h>

#include <vector>

namespace tq_ravik::tk {

namespace {

constexpr int TRACE_FLAGS = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES;

char* on_write(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  static_cast<Variable*>(data)->notify_watchers();
  // Null tells Tcl the trace succeeded; a message here would make the write fail.
  return nullptr;
}

}  // namespace

Variable::Variable(Interp& interp, std::string_view initial)
    : state_(interp.state()), name_(interp.new_name("var")) {
  interp.check_thread();
  interp.call("set", name_, initial);
  // Traced after the first write, so the initial value notifies nobody. Tcl keeps `this`, so the
  // object must stay at its address.
  Tcl_TraceVar2(interp.raw(), name_.c_str(), nullptr, TRACE_FLAGS, on_write, this);
}

Variable::~Variable() {
  Tcl_Interp* interp = live_interp(state_);
  if (!interp) return;
  // Tcl removes a trace only when flags, procedure and data match those it was set with.
  Tcl_UntraceVar2(interp, name_.c_str(), nullptr, TRACE_FLAGS, on_write, this);
  Tcl_UnsetVar2(interp, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

std::string Variable::text() const {
  Tcl_Interp* interp = live_interp(state_);
  if (!interp) throw TclError("the Tcl interpreter is gone");
  const char* value = Tcl_GetVar2(interp, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
  // A variable that has been unset reads as empty text.
  return value ? std::string(value) : std::string();
}

void Variable::set_text(std::string_view value) {
  Tcl_Interp* interp = live_interp(state_);
  if (!interp) throw TclError("the Tcl interpreter is gone");
  call_raw(interp, {"set", name_, value});
}

Variable::WatchId Variable::watch(std::function<void()> fn) {
  WatchId id = ++next_watch_;
  watchers_.emplace(id, std::make_shared<std::function<void()>>(std::move(fn)));
  return id;
}

void Variable::unwatch(WatchId id) {
  watchers_.erase(id);
}

// A watcher may unwatch others or itself while this runs, so the list is copied first.
void Variable::notify_watchers() {
  // Sharing ownership keeps a function alive while it unwatches itself; one removed during the
  // round still gets this call.
  std::vector<std::shared_ptr<std::function<void()>>> current;
  for (auto& [id, fn] : watchers_) current.push_back(fn);
  CallbackScope scope;
  for (auto& fn : current) run_reporting_errors(*fn);
}

bool BoolVar::get() const {
  std::string value = text();
  Tcl_Obj* obj = Tcl_NewStringObj(value.data(), static_cast<int>(value.size()));
  Tcl_IncrRefCount(obj);
  int result = 0;
  // Without an interpreter no error message is left behind; text that Tcl can't parse, such as
  // "maybe", gives false.
  bool ok = Tcl_GetBooleanFromObj(nullptr, obj, &result) == TCL_OK;
  Tcl_DecrRefCount(obj);
  return ok && result != 0;
}

}  // namespace tq_ravik::tk
