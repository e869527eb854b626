#include "app/control_bar.h"

#include <algorithm>
#include <cmath>

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "app/palette.h"
#include "core/format.h"

namespace tq_ravik {
namespace {

constexpr const char* PAUSE_TEXT = "Fasilə";
constexpr const char* RESUME_TEXT = "Davam";
constexpr const char* STARTING_TIME = "…";
const ui::Font TIME_FONT{18, true};
const ui::Font BUTTON_FONT{13, true};
constexpr int BUTTON_HEIGHT = 30;
constexpr int BUTTON_PADDING = 12;  // units left and right of a button's text
// Units: the bar's corners, rounded like every other surface of the program.
constexpr int CORNER_RADIUS = 12;

}  // namespace

ControlBar::ControlBar(ui::Widget& app, platform::ScreenRect near, ControlBarLinks links)
    : tk_(app.interp()), links_(std::move(links)) {
  win_ = &app.add<ui::Toplevel>({.fg_color = std::string(PANEL), .stem = "bar"});
  window_ = win_->path();
  tk_.call("wm", "overrideredirect", window_, 1);
  tk_.call("wm", "attributes", window_, "-topmost", 1);
  build_widgets();

  tk_.update_idletasks();
  BarPosition at =
      control_bar_position(near.x, near.y, near.w, tk_.call_int({"winfo", "reqwidth", window_}));
  tk_.call("wm", "geometry", window_, position_text(at.x, at.y));
  bind_dragging();

  tk_.update_idletasks();
  // The window's own corners go too, so the desktop shows around the rounded frame.
  platform::round_corners(native_handle(tk_, window_), tk_.call_int({"winfo", "reqwidth", window_}),
                          tk_.call_int({"winfo", "reqheight", window_}), win_->px(CORNER_RADIUS));
  platform::exclude_from_capture(native_handle(tk_, window_));
  blink_ = true;
  tick();
}

ControlBar::~ControlBar() {
  close();
}

void ControlBar::build_widgets() {
  auto& frame = win_->add<ui::Frame>({.corner_radius = CORNER_RADIUS,
                                      .border_width = 1,
                                      .fg_color = std::string(PANEL),
                                      .border_color = std::string(LINE)});
  frame.pack({.fill = ui::Fill::both, .expand = true});
  frame_ = frame.path();
  dot_widget_ = &frame.add<ui::Dot>({.diameter = 12, .color = std::string(RED)});
  dot_widget_->pack({.side = ui::Side::left, .padx = {14, 8}, .pady = 10});
  dot_ = dot_widget_->path();
  time_widget_ = &frame.add<ui::Label>(
      {.text = "00:00", .font = TIME_FONT, .text_color = std::string(WHITE), .width_chars = 7});
  time_widget_->pack({.side = ui::Side::left});
  time_ = time_widget_->path();

  // The pause button is as wide as the wider of its two texts.
  const int pause_width =
      win_->toolkit().widest_text_units(BUTTON_FONT, {PAUSE_TEXT, RESUME_TEXT}) +
      2 * BUTTON_PADDING + 2;
  pause_widget_ = &frame.add<ui::Button>({.text = PAUSE_TEXT,
                                          .width = pause_width,
                                          .height = BUTTON_HEIGHT,
                                          .corner_radius = 8,
                                          .fg_color = std::string(FILL_H),
                                          .hover_color = std::string(FILL_HH),
                                          .text_color = std::string(WHITE),
                                          .font = BUTTON_FONT,
                                          .command = [this] {
                                            if (links_.toggle_pause) links_.toggle_pause();
                                          }});
  pause_widget_->pack({.side = ui::Side::left, .padx = 4, .pady = 8});
  pause_ = pause_widget_->path();
  auto& stop = frame.add<ui::Button>({.text = "Dayandır",
                                      .width = 0,
                                      .height = BUTTON_HEIGHT,
                                      .corner_radius = 8,
                                      .fg_color = std::string(RED),
                                      .hover_color = std::string(RED_H),
                                      .text_color = std::string(WHITE),
                                      .font = BUTTON_FONT,
                                      .command = [this] {
                                        if (links_.stop_recording) links_.stop_recording();
                                      }});
  stop.pack({.side = ui::Side::left, .padx = {4, 10}, .pady = 8});
  stop_ = stop.path();
}

// One binding on the window reaches every part of the bar (a top-level window is in the
// binding tags of everything inside it); presses on the buttons are left to the buttons, so
// pressing one never starts a drag.
void ControlBar::bind_dragging() {
  auto on_handle = [this](const tk::Event& e) { return e.widget != pause_ && e.widget != stop_; };
  bindings_.emplace_back(tk_, window_, "<ButtonPress-1>", [this, on_handle](const tk::Event& e) {
    if (on_handle(e)) grab(e.x_root, e.y_root);
  });
  bindings_.emplace_back(tk_, window_, "<B1-Motion>", [this, on_handle](const tk::Event& e) {
    if (on_handle(e)) drag(e.x_root, e.y_root);
  });
}

bool ControlBar::open() const {
  if (!win_) return false;
  try {
    return tk_.call("winfo", "exists", window_) == "1";
  } catch (const tk::TclError&) {
    return false;
  }
}

void ControlBar::close() {
  timers_.cancel_all();
  bindings_.clear();
  // A window that Tk destroyed by itself has taken its widget objects with it.
  if (open()) win_->destroy();
  win_ = nullptr;
  dot_widget_ = nullptr;
  time_widget_ = nullptr;
  pause_widget_ = nullptr;
}

std::string ControlBar::dot_color() const {
  return open() ? dot_widget_->color() : std::string();
}
std::string ControlBar::time_text() const {
  return open() ? time_widget_->text() : std::string();
}
std::string ControlBar::pause_text() const {
  return open() ? pause_widget_->text() : std::string();
}

void ControlBar::grab(int x_root, int y_root) {
  dx_ = x_root - tk_.call_int({"winfo", "x", window_});
  dy_ = y_root - tk_.call_int({"winfo", "y", window_});
}

void ControlBar::drag(int x_root, int y_root) {
  tk_.call("wm", "geometry", window_, position_text(x_root - dx_, y_root - dy_));
}

// While recording the dot changes colour at every tick (the first tick shows the dark
// phase); while paused it is steady amber and the time stands still; while starting it is
// steady grey and no time shows yet.
void ControlBar::tick() {
  if (!open()) return;
  std::optional<RecordingStatus> status = links_.status ? links_.status() : std::nullopt;
  if (status && status->starting) {
    time_widget_->set_text(STARTING_TIME);
    dot_widget_->set_color(MUT);
  } else if (status) {
    time_widget_->set_text(ravik_core::fmt_time(status->elapsed_s));
    const bool paused = status->paused;
    blink_ = paused ? true : !blink_;
    dot_widget_->set_color(paused ? AMBER : (blink_ ? RED : RED_DARK));
    pause_widget_->set_text(paused ? RESUME_TEXT : PAUSE_TEXT);
  }
  timers_.after(TICK_MS, [this] { tick(); });
}

}  // namespace tq_ravik
