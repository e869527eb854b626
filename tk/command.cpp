/*
 * Makes C++ handlers callable from Tcl and takes them back when their owner goes. A Command
 * registers its handler under a new name; Tcl then calls run_handler, which passes the arguments
 * on as strings. Tcl holds the handler in a record, and a flag shared with the Command tells
 * whether the registration still stands. A Binding owns a Command and adds a line calling it to a
 * tag's event script, from which Tk's fields come back as an Event.
 */
#include "tk/command.h"

#include <tcl.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace tq_ravik::tk {

namespace {

// Belongs to Tcl from registration until delete_record frees it. The flag is shared because either
// side may go first.
struct CommandRecord {
  std::shared_ptr<const Command::Handler> handler;
  std::shared_ptr<bool> registered;
};

// Tcl's entry into a C++ handler: nothing thrown gets past here, and the command always
// succeeds, so Tk never sees an error from C++ code.
int run_handler(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // A copy, so the handler survives its own Command being destroyed while it runs.
  std::shared_ptr<const Command::Handler> handler = static_cast<CommandRecord*>(data)->handler;
  std::vector<std::string> args;
  args.reserve(objc > 0 ? static_cast<size_t>(objc - 1) : 0);
  for (int i = 1; i < objc; ++i) {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
    args.emplace_back(bytes, static_cast<size_t>(length));
  }
  {
    CallbackScope scope;
    run_reporting_errors([&] { (*handler)(args); });
  }
  // Clears whatever result the handler's own Tcl calls left behind, so the caller doesn't receive
  // it.
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// Tcl calls this however the command ends: by reset, by a script deleting it, or with the
// interpreter. The cleared flag keeps a later reset from using a dead token.
void delete_record(ClientData data) {
  auto* record = static_cast<CommandRecord*>(data);
  *record->registered = false;
  delete record;
}

int to_int(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

Command::Command(Interp& interp, std::function<void()> handler)
    : Command(interp, Handler([handler = std::move(handler)](const std::vector<std::string>&) {
                handler();
              })) {}

Command::Command(Interp& interp, Handler handler) {
  interp.check_thread();
  state_ = interp.state();
  name_ = interp.new_name("cmd");
  registered_ = std::make_shared<bool>(true);
  auto* record =
      new CommandRecord{std::make_shared<const Handler>(std::move(handler)), registered_};
  token_ = Tcl_CreateObjCommand(interp.raw(), name_.c_str(), run_handler, record, delete_record);
}

// The record in Tcl doesn't point back to the Command, so moving leaves the registration as it is.
// The source's token must be cleared, or both objects would hold the same one.
Command::Command(Command&& other) noexcept
    : state_(std::move(other.state_)),
      name_(std::move(other.name_)),
      token_(other.token_),
      registered_(std::move(other.registered_)) {
  other.name_.clear();
  other.token_ = nullptr;
}

Command& Command::operator=(Command&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    name_ = std::move(other.name_);
    token_ = other.token_;
    registered_ = std::move(other.registered_);
    other.name_.clear();
    other.token_ = nullptr;
  }
  return *this;
}

Command::~Command() {
  reset();
}

// Deletes the Tcl command only while it is still registered and its interpreter lives. The
// deletion runs delete_record; a handler running at that moment lives on through run_handler's
// copy.
void Command::reset() {
  if (token_ && registered_ && *registered_) {
    if (Tcl_Interp* interp = live_interp(state_))
      Tcl_DeleteCommandFromToken(interp, static_cast<Tcl_Command>(token_));
  }
  token_ = nullptr;
  registered_.reset();
  name_.clear();
}

std::string Command::script(const Words& args) const {
  Words words{name_};
  words.insert(words.end(), args.begin(), args.end());
  return tk::script(words);
}

Binding::Binding(Interp& interp, std::string tag, std::string sequence,
                 std::function<void(const Event&)> handler)
    : state_(interp.state()), tag_(std::move(tag)), sequence_(std::move(sequence)) {
  // Captures the handler and not the Binding, so the Binding can be moved while bound. The indexes
  // below follow the order of the %-fields in script_; change both together.
  command_ = Command(interp, [handler = std::move(handler)](const std::vector<std::string>& a) {
    if (a.size() < 9) return;
    Event event;
    event.x = to_int(a[0]);
    event.y = to_int(a[1]);
    event.x_root = to_int(a[2]);
    event.y_root = to_int(a[3]);
    event.width = to_int(a[4]);
    event.height = to_int(a[5]);
    event.delta = to_int(a[6]);
    event.widget = a[7];
    event.keysym = a[8];
    handler(event);
  });
  // Tk replaces the %-fields and quotes what it puts in; the rest is our own command name.
  script_ = command_.name() + " %x %y %X %Y %w %h %D %W %K";
  // The "+" adds to the tag's script instead of replacing it. script_ is kept without it, since
  // unbind looks for the line as Tk gives it back.
  interp.call("bind", tag_, sequence_, "+" + script_);
}

Binding::Binding(Binding&& other) noexcept
    : state_(std::move(other.state_)),
      tag_(std::move(other.tag_)),
      sequence_(std::move(other.sequence_)),
      script_(std::exchange(other.script_, std::string())),
      command_(std::move(other.command_)) {}

Binding& Binding::operator=(Binding&& other) noexcept {
  if (this != &other) {
    // Must come first, while tag_ and sequence_ still name the old binding; assigning command_
    // then deletes a command no line of ours calls any more.
    unbind();
    state_ = std::move(other.state_);
    tag_ = std::move(other.tag_);
    sequence_ = std::move(other.sequence_);
    script_ = std::exchange(other.script_, std::string());
    command_ = std::move(other.command_);
  }
  return *this;
}

// The body runs before command_ is destroyed, so the line is gone before the command it calls.
Binding::~Binding() {
  unbind();
}

// Takes our line out of the tag's script for the sequence; lines of other bindings stay.
void Binding::unbind() {
  if (script_.empty()) return;
  std::string ours = std::exchange(script_, std::string());
  Tcl_Interp* interp = live_interp(state_);
  if (!interp) return;
  try {
    // Only names with a leading dot are window paths; a class tag or "all" has no window to look
    // for.
    if (tag_.starts_with('.') && call_raw(interp, {"winfo", "exists", tag_}) != "1") return;
    std::string current = call_raw(interp, {"bind", tag_, sequence_});
    std::string kept;
    size_t start = 0;
    while (start < current.size()) {
      // The last line has no newline after it, so its end is the end of the text. From "a", ours
      // and "b" on three lines, "a" and "b" are kept.
      size_t end = std::min(current.find('\n', start), current.size());
      std::string line = current.substr(start, end - start);
      if (!line.empty() && line != ours) kept += (kept.empty() ? "" : "\n") + line;
      start = end + 1;
    }
    // If no line is left, the empty script removes the binding.
    call_raw(interp, {"bind", tag_, sequence_, kept});
  } catch (const TclError&) {
    // The window went away meanwhile, and its bindings with it.
  }
}

}  // namespace tq_ravik::tk
