#include "app/control_bar.h"

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "core/format.h"

namespace tq_ravik {
namespace {

// The record colours of the main window's palette.
constexpr const char* RED = "#dc2626";
constexpr const char* RED_H = "#b91c1c";
constexpr const char* RED_DARK = "#5a1717";  // the dot's dark phase
constexpr const char* AMBER = "#f59e0b";     // the dot while paused
constexpr const char* BAR_BG = "#111311";
constexpr const char* BORDER = "#3a443e";

}  // namespace

ControlBar::ControlBar(tk::Interp& tk, std::string_view app_window, platform::ScreenRect near,
                       ControlBarLinks links)
    : tk_(tk), links_(std::move(links)) {
  pause_command_ = tk::Command(tk_, [this] {
    if (links_.toggle_pause) links_.toggle_pause();
  });
  stop_command_ = tk::Command(tk_, [this] {
    if (links_.stop_recording) links_.stop_recording();
  });
  win_ = tk::Window(tk_, "toplevel", app_window, "bar", {"-background", BAR_BG});
  win_.wm({"overrideredirect", 1});
  win_.wm({"attributes", "-topmost", 1});
  build_widgets();

  tk_.update_idletasks();
  BarPosition at = control_bar_position(near.x, near.y, near.w, win_.winfo_int("reqwidth"));
  win_.wm({"geometry", position_text(at.x, at.y)});
  bind_dragging();

  tk_.update_idletasks();
  platform::exclude_from_capture(native_handle(tk_, win_.path()));
  blink_ = true;
  tick();
}

ControlBar::~ControlBar() {
  close();
}

void ControlBar::build_widgets() {
  frame_ =
      tk::Window(tk_, "frame", win_.path(), "f",
                 {"-background", BAR_BG, "-highlightbackground", BORDER, "-highlightthickness", 1});
  frame_.pack();
  dot_ = tk::Window(tk_, "label", frame_.path(), "dot",
                    {"-text", "  ", "-background", RED, "-width", 2});
  dot_.pack({"-side", "left", "-padx", tk::script({10, 8}), "-pady", 10});
  time_ = tk::Window(tk_, "label", frame_.path(), "time",
                     {"-text", "00:00", "-foreground", "white", "-background", BAR_BG, "-font",
                      tk::script({"Segoe UI", 14, "bold"}), "-width", 7});
  time_.pack({"-side", "left"});
  const std::string button_font = tk::script({"Segoe UI", 10, "bold"});
  pbtn_ = tk::Window(tk_, "button", frame_.path(), "pause",
                     {"-text",
                      "Fasilə",
                      "-command",
                      pause_command_.name(),
                      "-background",
                      "#26322b",
                      "-foreground",
                      "white",
                      "-relief",
                      "flat",
                      "-activebackground",
                      "#34433a",
                      "-activeforeground",
                      "white",
                      "-font",
                      button_font,
                      "-padx",
                      10,
                      "-cursor",
                      "hand2"});
  pbtn_.pack({"-side", "left", "-padx", 4, "-pady", 6});
  stop_ = tk::Window(tk_, "button", frame_.path(), "stop",
                     {"-text",
                      "Dayandır",
                      "-command",
                      stop_command_.name(),
                      "-background",
                      RED,
                      "-foreground",
                      "white",
                      "-relief",
                      "flat",
                      "-activebackground",
                      RED_H,
                      "-activeforeground",
                      "white",
                      "-font",
                      button_font,
                      "-padx",
                      12,
                      "-cursor",
                      "hand2"});
  stop_.pack({"-side", "left", "-padx", tk::script({4, 10}), "-pady", 6});
}

// The buttons get no bindings of their own, so pressing one never starts a drag.
void ControlBar::bind_dragging() {
  for (const std::string& path : {frame_.path(), time_.path(), dot_.path()}) {
    bindings_.emplace_back(tk_, path, "<ButtonPress-1>",
                           [this](const tk::Event& e) { grab(e.x_root, e.y_root); });
    bindings_.emplace_back(tk_, path, "<B1-Motion>",
                           [this](const tk::Event& e) { drag(e.x_root, e.y_root); });
  }
}

void ControlBar::close() {
  timers_.cancel_all();
  try {
    win_.destroy();
  } catch (...) {
    // Closing twice, or after Tk destroyed the window, is fine.
  }
}

void ControlBar::grab(int x_root, int y_root) {
  dx_ = x_root - win_.winfo_int("x");
  dy_ = y_root - win_.winfo_int("y");
}

void ControlBar::drag(int x_root, int y_root) {
  win_.wm({"geometry", position_text(x_root - dx_, y_root - dy_)});
}

// While recording the dot changes colour at every tick (the first tick shows the dark
// phase); while paused it is steady amber and the time stands still.
void ControlBar::tick() {
  try {
    if (!win_.exists()) return;
  } catch (const tk::TclError&) {
    return;
  }
  std::optional<RecordingStatus> status = links_.status ? links_.status() : std::nullopt;
  if (status) {
    time_.configure({"-text", ravik_core::fmt_time(status->elapsed_s)});
    bool paused = status->state == "paused";
    blink_ = paused ? true : !blink_;
    dot_.configure({"-background", paused ? AMBER : (blink_ ? RED : RED_DARK)});
    pbtn_.configure({"-text", paused ? "Davam" : "Fasilə"});
  }
  timers_.after(TICK_MS, [this] { tick(); });
}

}  // namespace tq_ravik
