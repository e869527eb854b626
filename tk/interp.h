// The program's Tcl interpreter with Tk, driven from C++.
//
// Rules every window of the program follows:
// - One interpreter, created and used only by the window thread. Other threads never touch
//   it; they hand work to the window thread through the main window's message queue.
// - Tcl commands are run word by word (`call`): every word reaches the command exactly as
//   given, so a title or path holding braces, quotes, brackets or "$" shows as it is and runs
//   nothing. Where Tk wants a script (a -command option, a binding), `script` turns words
//   into one properly quoted command; never paste text into a script by hand.
// - C++ callables become Tcl commands through tk::Command (command.h); timers belong to a
//   tk::Timers owner (timers.h). Both catch every exception at the boundary: an error in a
//   callback is not shown and does not stop the event loop. Tk's background errors are
//   swallowed too. Tests can watch these errors through set_callback_error_handler.
//
// Typical use (a plain Tk top-level window):
//
//   tk::Interp& tk = app.interp();
//   std::string w = tk.new_path(".", "bar");
//   tk.call("toplevel", w, "-background", "#111311");
//   tk.call("wm", "overrideredirect", w, 1);
//   tk::Command stop(tk, [this] { app.stop_recording(); });
//   tk.call("button", w + ".stop", "-text", "Dayandır", "-command", stop.name());
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

namespace tq_ravik::tk {

// A Tcl command failed; what() is Tcl's error message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One word of a Tcl command: text, or a number written in decimal.
class Word {
 public:
  Word(const char* text) : text_(text) {}
  Word(std::string_view text) : text_(text) {}
  Word(const std::string& text) : text_(text) {}
  Word(std::string&& text) : text_(std::move(text)) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Word(T number)
      : text_(std::to_string(number)) {}
  Word(double number);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

using Words = std::vector<Word>;

// One Tcl command built from words, quoted so that each word arrives unchanged and nothing in
// them is substituted (Tcl's list quoting). The only way the program makes script text.
std::string script(const Words& words);

// The elements of a Tcl list.
std::vector<std::string> split_list(std::string_view list);

// Receives the message of every error that a callback or Tk's background error handling
// swallowed. Nothing is shown to the user either way; tests install a handler to see them.
using CallbackErrorHandler = std::function<void(const std::string& message)>;
void set_callback_error_handler(CallbackErrorHandler handler);
void report_callback_error(const std::string& message);
// Runs `action`; whatever it throws goes to report_callback_error instead of unwinding into
// Tcl's C frames.
void run_reporting_errors(const std::function<void()>& action);

// Runs `action` once no callback of this thread is running any more: at once when called
// outside callbacks, else when the outermost callback returns. Used to free the C++ side of
// a widget that a callback destroyed while one of its own handlers may still be on the stack.
void defer_until_callbacks_return(std::function<void()> action);

// Marks the time a callback runs; the trampolines of Command and Timers use it.
class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

// What outlives the interpreter safely: handles keep a weak reference to this and do nothing
// once the interpreter is gone.
struct InterpState {
  Tcl_Interp* raw = nullptr;
  std::thread::id thread;
  std::uint64_t next_id = 0;
};

class Interp {
 public:
  // Creates Tcl and Tk on the calling thread, which becomes the window thread. `app_name`
  // becomes the X11 class of the main window (first letter in upper case). Tk's main window
  // "." exists afterwards. Throws TclError when Tk cannot start (for example no display).
  explicit Interp(const std::string& app_name = "tq_ravik");
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return state_->raw; }
  std::weak_ptr<InterpState> state() const { return state_; }

  // Runs one command; each word reaches it unchanged (no parsing, no substitution).
  // Returns the result text; throws TclError with Tcl's message on failure.
  template <typename... Ts>
  std::string call(Ts&&... words) {
    return call_words(Words{Word(std::forward<Ts>(words))...});
  }
  std::string call_words(const Words& words);
  int call_int(const Words& words);
  double call_double(const Words& words);
  std::vector<std::string> call_list(const Words& words);

  // Runs script text that the program wrote itself as a constant. Never pass user text.
  std::string eval_constant(std::string_view script);

  // A fresh, unused name under `parent` for a new widget: ".bar7", ".card3.label12".
  std::string new_path(std::string_view parent, std::string_view stem);
  // A fresh name in the program's own Tcl namespace, for commands, variables and images.
  std::string new_name(std::string_view stem);

  bool window_exists(std::string_view path);

  // Asks the window's geometry manager for this size (Tk_GeometryRequest), for containers
  // that must shrink back once their last child is gone (Tk keeps their old size otherwise).
  void request_geometry(std::string_view path, int width, int height);

  // Event loop helpers. do_one_event processes one event (waiting for it when `wait`) and
  // tells whether there was one.
  bool do_one_event(bool wait);
  void update();
  void update_idletasks();
  // Runs the event loop until every Tk main window is destroyed.
  void main_loop();

  // Throws unless called on the thread that created the interpreter.
  void check_thread() const;

 private:
  std::shared_ptr<InterpState> state_;
};

// The interpreter behind a weak handle, or null when it is gone or this is another thread.
Tcl_Interp* live_interp(const std::weak_ptr<InterpState>& state);

// Interp::call_words for holders of a weak handle (destructors of handles that may outlive
// the Interp object).
std::string call_raw(Tcl_Interp* interp, const Words& words);

// Holds one reference to a Tcl value for its lifetime.
class ObjRef {
 public:
  ObjRef() = default;
  explicit ObjRef(Tcl_Obj* obj);
  ObjRef(const ObjRef& other);
  ObjRef& operator=(ObjRef other);
  ~ObjRef();
  Tcl_Obj* get() const { return obj_; }

 private:
  Tcl_Obj* obj_ = nullptr;
};

}  // namespace tq_ravik::tk
