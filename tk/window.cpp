/*
 * Owns one Tk window through its path and turns each method into a Tcl command built as a list of
 * words. An empty path marks an object that owns nothing: default-made, moved from or destroyed.
 * Destroying and the existence check tolerate a lost interpreter, while the other commands use
 * interp_ directly and need it alive.
 */
#include "tk/window.h"

#include <utility>

namespace tq_ravik::tk {

namespace {

Words joined(Words head, const Words& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

}  // namespace

Window::Window(Interp& interp, std::string_view type, std::string_view parent,
               std::string_view stem, const Words& options)
    : interp_(&interp), state_(interp.state()), path_(interp.new_path(parent, stem)) {
  interp.call_words(joined({type, path_}, options));
}

// Exchanging the path leaves the source's empty for certain, so its destructor can't destroy the
// window that now belongs here.
Window::Window(Window&& other) noexcept
    : interp_(std::exchange(other.interp_, nullptr)),
      state_(std::move(other.state_)),
      path_(std::exchange(other.path_, std::string())) {}

Window& Window::operator=(Window&& other) noexcept {
  // Without this test, assigning an object to itself would destroy its own window.
  if (this != &other) {
    destroy();
    interp_ = std::exchange(other.interp_, nullptr);
    state_ = std::move(other.state_);
    path_ = std::exchange(other.path_, std::string());
  }
  return *this;
}

Window::~Window() {
  destroy();
}

bool Window::exists() const {
  Tcl_Interp* interp = live_interp(state_);
  return interp && !path_.empty() && call_raw(interp, {"winfo", "exists", path_}) == "1";
}

void Window::destroy() {
  if (path_.empty()) return;
  if (Tcl_Interp* interp = live_interp(state_)) {
    try {
      call_raw(interp, {"destroy", path_});
    } catch (const TclError&) {
      // Destroying a window that Tk already destroyed is not an error worth reporting.
    }
  }
  // Cleared even when Tcl reported an error or the interpreter is gone, so a later call, including
  // the destructor's, returns at once.
  path_.clear();
}

void Window::configure(const Words& options) {
  interp_->call_words(joined({path_, "configure"}, options));
}

std::string Window::cget(std::string_view option) {
  return interp_->call(path_, "cget", option);
}

std::string Window::command(const Words& args) {
  return interp_->call_words(joined({path_}, args));
}

void Window::pack(const Words& options) {
  interp_->call_words(joined({"pack", path_}, options));
}

void Window::place(const Words& options) {
  interp_->call_words(joined({"place", path_}, options));
}

void Window::grid(const Words& options) {
  interp_->call_words(joined({"grid", path_}, options));
}

// The path goes after the subcommand, not at the end: for a window `.bar`, {"title", "Clock"}
// becomes `wm title .bar Clock`.
std::string Window::wm(const Words& args) {
  Words words{"wm"};
  if (!args.empty()) words.push_back(args.front());
  words.emplace_back(path_);
  if (args.size() > 1) words.insert(words.end(), args.begin() + 1, args.end());
  return interp_->call_words(words);
}

int Window::winfo_int(std::string_view what) {
  return interp_->call_int({"winfo", what, path_});
}

}  // namespace tq_ravik::tk
