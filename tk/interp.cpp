/*
 * Creates a Tcl interpreter with Tk, runs commands in it for C++ callers and keeps callback
 * exceptions out of Tcl's C frames. Commands given as words pass through call_words to call_raw,
 * which copies the result text out, clears it in the interpreter and turns a failure into
 * TclError. Interp owns the shared InterpState while handles hold it weakly; a null raw pointer
 * there tells them that the interpreter is gone. Errors swallowed in callbacks end in
 * report_callback_error, and work that must wait for running callbacks is queued until the
 * outermost CallbackScope ends.
 */
#include "tk/interp.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <mutex>

#include "platform/environment.h"
#include "tk/system_encoding.h"

namespace tq_ravik::tk {

namespace {

// These three exist once per thread, so they need no lock, and a handler installed on one thread
// sees no errors from another.
thread_local CallbackErrorHandler error_handler;
thread_local int callback_depth = 0;
thread_local std::vector<std::function<void()>> deferred;

Tcl_Obj* new_string(const std::string& text) {
  return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

std::string to_string(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return std::string(bytes, static_cast<size_t>(length));
}

// Tk calls this for every background error (a failing binding, an `after` script): errors
// of the window thread are never shown to the user.
int swallow_background_error(ClientData, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  // Tcl appends the error message and a dictionary of return options to the bgerror command, so
  // the message is the first argument after the command's name.
  report_callback_error(objc > 1 ? to_string(objv[1]) : std::string("background error"));
  return TCL_OK;
}

// The depth is already 0 here, so an action that defers another runs it at once. An action that
// sets off callbacks can refill the queue and drain it from within; swapping the batch out first
// keeps such changes away from the vector being iterated. Errors are reported one by one, so a
// failing action neither stops the rest nor escapes the CallbackScope destructor.
void run_deferred() {
  while (!deferred.empty()) {
    std::vector<std::function<void()>> actions;
    actions.swap(deferred);
    for (auto& action : actions) run_reporting_errors(action);
  }
}

}  // namespace

Word::Word(double number) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // with a period in any locale: 0.1 becomes "0.1". It adds no terminating null, hence the end
  // pointer.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  text_.assign(buffer, result.ptr);
}

// The argv pointers borrow the words' own strings, which outlive the merge. The words puts and "a
// b" give: puts {a b}. Tcl allocates the merged text, so it is copied and then released with
// Tcl_Free.
std::string script(const Words& words) {
  std::vector<const char*> argv;
  argv.reserve(words.size());
  for (const Word& word : words) argv.push_back(word.text().c_str());
  char* merged = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
  std::string out(merged);
  Tcl_Free(merged);
  return out;
}

std::vector<std::string> split_list(std::string_view list) {
  // The element pointers belong to this list value, so the reference has to last until each
  // element is copied.
  ObjRef obj(Tcl_NewStringObj(list.data(), static_cast<int>(list.size())));
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, obj.get(), &count, &items) != TCL_OK)
    throw TclError("not a Tcl list: " + std::string(list));
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(to_string(items[i]));
  return out;
}

void set_callback_error_handler(CallbackErrorHandler handler) {
  error_handler = std::move(handler);
}

void report_callback_error(const std::string& message) {
  if (!error_handler) return;
  try {
    error_handler(message);
  } catch (...) {
    // The handler is for observation only; its own failure changes nothing.
  }
}

void run_reporting_errors(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    report_callback_error(error.what());
  } catch (...) {
    report_callback_error("unknown exception");
  }
}

void defer_until_callbacks_return(std::function<void()> action) {
  // An action run at once throws to the caller, while a queued one has its errors reported
  // instead.
  if (callback_depth == 0) {
    action();
    return;
  }
  deferred.push_back(std::move(action));
}

CallbackScope::CallbackScope() {
  ++callback_depth;
}

CallbackScope::~CallbackScope() {
  // Two nested callbacks take the depth through 1, 2, 1, 0, and only the step to 0 runs the queue.
  if (--callback_depth == 0) run_deferred();
}

ObjRef::ObjRef(Tcl_Obj* obj) : obj_(obj) {
  if (obj_) Tcl_IncrRefCount(obj_);
}

ObjRef::ObjRef(const ObjRef& other) : ObjRef(other.obj_) {}

// The parameter is already a counted copy; after the swap it carries the old value and releases it
// on return, which also covers self-assignment.
ObjRef& ObjRef::operator=(ObjRef other) {
  std::swap(obj_, other.obj_);
  return *this;
}

ObjRef::~ObjRef() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

Interp::Interp(const std::string& app_name) : state_(std::make_shared<InterpState>()) {
  // Process-wide Tcl setup that has to precede the first interpreter; later Interp objects skip
  // it.
  static std::once_flag tcl_started;
  std::call_once(tcl_started, [] {
    Tcl_FindExecutable(platform::executable_path().c_str());
    set_system_encoding();
  });

  state_->thread = std::this_thread::get_id();
  Tcl_Interp* interp = Tcl_CreateInterp();
  state_->raw = interp;
  // Tk reads its options from argv; the program's own words are not meant for it.
  Tcl_SetVar2(interp, "argv0", nullptr, app_name.c_str(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "argv", nullptr, "", TCL_GLOBAL_ONLY);
  Tcl_SetVar2(interp, "argc", nullptr, "0", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    // The message belongs to the interpreter, so it is copied before the deletion. The destructor
    // does not run after a throwing constructor, so the cleanup happens here.
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    state_->raw = nullptr;
    throw TclError(message);
  }
  // Names from new_name lie in this namespace, and Tcl refuses to create a variable in a namespace
  // that does not exist.
  eval_constant("namespace eval ::ravik {}");
  Tcl_CreateObjCommand(interp, "::ravik::swallow_background_error", swallow_background_error,
                       nullptr, nullptr);
  eval_constant("interp bgerror {} ::ravik::swallow_background_error");
}

Interp::~Interp() {
  Tcl_Interp* interp = state_->raw;
  if (!interp) return;
  // Destroying "." first lets Tk close its windows while the interpreter still works.
  Tcl_Eval(interp, "catch {destroy .}");
  // Cleared before the deletion, so handles reached from Tcl's delete callbacks already find no
  // interpreter; during the destroy above they still can use it.
  state_->raw = nullptr;
  Tcl_DeleteInterp(interp);
}

void Interp::check_thread() const {
  if (!state_->raw) throw TclError("the Tcl interpreter is gone");
  if (std::this_thread::get_id() != state_->thread)
    throw TclError("the Tcl interpreter used from a thread other than the window thread");
}

std::string Interp::call_words(const Words& words) {
  check_thread();
  return call_raw(state_->raw, words);
}

// Checks neither thread nor lifetime: call_words does so through check_thread, other holders
// through live_interp. The refs vector keeps a reference to each word during the evaluation, as
// Tcl_EvalObjv requires.
std::string call_raw(Tcl_Interp* interp, const Words& words) {
  std::vector<ObjRef> refs;
  std::vector<Tcl_Obj*> objv;
  refs.reserve(words.size());
  objv.reserve(words.size());
  for (const Word& word : words) {
    refs.emplace_back(new_string(word.text()));
    objv.push_back(refs.back().get());
  }
  int status = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  std::string result = to_string(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  if (status != TCL_OK) throw TclError(result);
  return result;
}

int Interp::call_int(const Words& words) {
  std::string text = call_words(words);
  int value = 0;
  // The whole text must be one number that fits an int: "12px" stops at the p and throws, as do
  // "3.0" and empty text.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw TclError("expected a whole number, got \"" + text + "\"");
  return value;
}

double Interp::call_double(const Words& words) {
  std::string text = call_words(words);
  ObjRef obj(new_string(text));
  double value = 0;
  if (Tcl_GetDoubleFromObj(nullptr, obj.get(), &value) != TCL_OK)
    throw TclError("expected a number, got \"" + text + "\"");
  return value;
}

std::vector<std::string> Interp::call_list(const Words& words) {
  return split_list(call_words(words));
}

std::string Interp::eval_constant(std::string_view script_text) {
  check_thread();
  Tcl_Interp* interp = state_->raw;
  int status =
      Tcl_EvalEx(interp, script_text.data(), static_cast<int>(script_text.size()), TCL_EVAL_GLOBAL);
  std::string result = to_string(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  if (status != TCL_OK) throw TclError(result);
  return result;
}

std::string Interp::new_path(std::string_view parent, std::string_view stem) {
  // The root already ends in a dot, so a child of "." is ".bar7" and not "..bar7". The counter is
  // shared with new_name, so numbers can skip; the loop passes over paths that some other widget
  // already has.
  std::string base = parent == "." ? "." : std::string(parent) + ".";
  for (;;) {
    std::string path = base + std::string(stem) + std::to_string(++state_->next_id);
    if (!window_exists(path)) return path;
  }
}

std::string Interp::new_name(std::string_view stem) {
  return "::ravik::" + std::string(stem) + std::to_string(++state_->next_id);
}

bool Interp::window_exists(std::string_view path) {
  return call("winfo", "exists", path) == "1";
}

void Interp::request_geometry(std::string_view path, int width, int height) {
  check_thread();
  std::string name(path);
  Tk_Window window = Tk_NameToWindow(state_->raw, name.c_str(), Tk_MainWindow(state_->raw));
  if (!window) throw TclError("bad window path name \"" + name + "\"");
  Tk_GeometryRequest(window, width, height);
}

bool Interp::do_one_event(bool wait) {
  check_thread();
  return Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
}

void Interp::update() {
  call("update");
}

void Interp::update_idletasks() {
  call("update", "idletasks");
}

void Interp::main_loop() {
  check_thread();
  Tk_MainLoop();
}

// The result does not keep the interpreter alive, so fetch it anew for each use instead of storing
// it.
Tcl_Interp* live_interp(const std::weak_ptr<InterpState>& state) {
  auto locked = state.lock();
  if (!locked || !locked->raw || locked->thread != std::this_thread::get_id()) return nullptr;
  return locked->raw;
}

}  // namespace tq_ravik::tk
