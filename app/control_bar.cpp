#include "app/control_bar.h"

#include <utility>

#include "app/aid_geometry.h"
#include "app/native_handle.h"
#include "app/palette.h"
#include "core/format.h"

namespace tq_ravik {
namespace {

constexpr const char* PAUSE_TEXT = "Fasilə";
constexpr const char* RESUME_TEXT = "Davam";
constexpr const char* STOP_TEXT = "Dayandır";
constexpr const char* STARTING_TIME = "…";
const ui::Font TIME_FONT{18, true};
const ui::Font BUTTON_FONT{13, true};
constexpr int BUTTON_HEIGHT = 30;
constexpr int BUTTON_PADDING = 12;  // units left and right of a button's text
// Units: the bar's corners, rounded like every other surface of the program.
constexpr int CORNER_RADIUS = 12;

}  // namespace

ControlBar::ControlBar(ui::Widget& app, platform::ScreenRect near, ControlBarLinks links)
    : ui::Toplevel(app, {.fg_color = std::string(PANEL), .stem = "bar"}), links_(std::move(links)) {
  interp().call("wm", "overrideredirect", path(), 1);
  interp().call("wm", "attributes", path(), "-topmost", 1);
  build_widgets();

  update_idletasks();
  BarPosition at = control_bar_position(near.x, near.y, near.w, req_width());
  interp().call("wm", "geometry", path(), position_text(at.x, at.y));
  bind_dragging();

  update_idletasks();
  // The window's own corners go too, so the desktop shows around the rounded frame.
  platform::round_corners(native_handle(interp(), path()), req_width(), req_height(),
                          px(CORNER_RADIUS));
  platform::exclude_from_capture(native_handle(interp(), path()));
  blink_ = true;
  tick();
}

void ControlBar::build_widgets() {
  auto& frame = add<ui::Frame>({.corner_radius = CORNER_RADIUS,
                                .border_width = 1,
                                .fg_color = std::string(PANEL),
                                .border_color = std::string(LINE)});
  frame.pack({.fill = ui::Fill::both, .expand = true});
  frame_ = frame.path();
  dot_ = &frame.add<ui::Dot>({.diameter = 12, .color = std::string(RED)});
  dot_->pack({.side = ui::Side::left, .padx = {14, 8}, .pady = 10});
  time_ = &frame.add<ui::Label>(
      {.text = "00:00", .font = TIME_FONT, .text_color = std::string(WHITE), .width_chars = 7});
  time_->pack({.side = ui::Side::left});

  // The pause button is as wide as the wider of its two texts.
  const int pause_width =
      toolkit().widest_text_units(BUTTON_FONT, {PAUSE_TEXT, RESUME_TEXT}) + 2 * BUTTON_PADDING + 2;
  pause_ = &add_button(frame, PAUSE_TEXT, pause_width, FILL_H, FILL_HH, 4, [this] {
    if (links_.toggle_pause) links_.toggle_pause();
  });
  stop_ = &add_button(frame, STOP_TEXT, 0, RED, RED_H, {4, 10}, [this] {
    if (links_.stop_recording) links_.stop_recording();
  });
}

ui::Button& ControlBar::add_button(ui::Frame& frame, const char* text, int width,
                                   std::string_view color, std::string_view hover, ui::Pad padx,
                                   std::function<void()> action) {
  auto& button = frame.add<ui::Button>({.text = text,
                                        .width = width,
                                        .height = BUTTON_HEIGHT,
                                        .corner_radius = 8,
                                        .fg_color = std::string(color),
                                        .hover_color = std::string(hover),
                                        .text_color = std::string(WHITE),
                                        .font = BUTTON_FONT,
                                        .command = std::move(action)});
  button.pack({.side = ui::Side::left, .padx = padx, .pady = 8});
  return button;
}

// One binding on the window reaches every part of the bar (a top-level window is in the
// binding tags of everything inside it); presses on the buttons are left to the buttons, so
// pressing one never starts a drag.
void ControlBar::bind_dragging() {
  auto on_handle = [this](const tk::Event& e) {
    return e.widget != pause_->path() && e.widget != stop_->path();
  };
  bindings_.emplace_back(interp(), path(), "<ButtonPress-1>",
                         [this, on_handle](const tk::Event& e) {
                           if (on_handle(e)) grab(e.x_root, e.y_root);
                         });
  bindings_.emplace_back(interp(), path(), "<B1-Motion>", [this, on_handle](const tk::Event& e) {
    if (on_handle(e)) drag(e.x_root, e.y_root);
  });
}

void ControlBar::grab(int x_root, int y_root) {
  grab_dx_ = x_root - interp().call_int({"winfo", "x", path()});
  grab_dy_ = y_root - interp().call_int({"winfo", "y", path()});
}

void ControlBar::drag(int x_root, int y_root) {
  interp().call("wm", "geometry", path(), position_text(x_root - grab_dx_, y_root - grab_dy_));
}

// While recording the dot changes colour at every tick (the first tick shows the dark
// phase); while paused it is steady amber and the time stands still; while starting it is
// steady grey and no time shows yet.
void ControlBar::tick() {
  std::optional<RecordingStatus> status = links_.status ? links_.status() : std::nullopt;
  if (status && status->starting) {
    time_->set_text(STARTING_TIME);
    dot_->set_color(MUT);
  } else if (status) {
    time_->set_text(ravik_core::fmt_time(status->elapsed_s));
    const bool paused = status->paused;
    blink_ = paused ? true : !blink_;
    dot_->set_color(paused ? AMBER : (blink_ ? RED : RED_DARK));
    pause_->set_text(paused ? RESUME_TEXT : PAUSE_TEXT);
  }
  timers().after(TICK_MS, [this] { tick(); });
}

}  // namespace tq_ravik
