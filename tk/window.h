// A plain Tk widget or top-level window owned by a C++ object: created with its options,
// destroyed when the object is (unless Tk destroyed it earlier, which is fine).
//
//   tk::Window bar(tk, "toplevel", ".", "bar", {"-background", "#111311"});
//   bar.wm({"overrideredirect", 1});
//   tk::Window time(tk, "label", bar.path(), "time", {"-text", "00:00", "-fg", "white"});
//   time.pack({"-side", "left"});
//   int w = bar.winfo_int("reqwidth");
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace tq_ravik::tk {

class Window {
 public:
  Window() = default;
  // Creates a widget of Tk class command `type` ("toplevel", "label", "canvas", ...) under
  // `parent` with a fresh path made from `stem`.
  Window(Interp& interp, std::string_view type, std::string_view parent, std::string_view stem,
         const Words& options = {});
  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  ~Window();

  const std::string& path() const { return path_; }
  Interp& interp() const { return *interp_; }
  bool exists() const;
  void destroy();

  // `path configure options...`, `path cget option`, `path subcommand args...`.
  void configure(const Words& options);
  std::string cget(std::string_view option);
  std::string command(const Words& args);

  void pack(const Words& options = {});
  void place(const Words& options);
  void grid(const Words& options);

  // `wm subcommand path args...`, e.g. wm({"title", text}).
  std::string wm(const Words& args);
  // `winfo what path`, as a whole number (reqwidth, rootx, width, ...).
  int winfo_int(std::string_view what);

 private:
  Interp* interp_ = nullptr;
  std::weak_ptr<InterpState> state_;
  std::string path_;
};

}  // namespace tq_ravik::tk
