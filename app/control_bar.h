// The floating control bar shown while recording: a round record dot that blinks while
// recording, turns amber while paused and stays grey while the recorder starts, the recorded
// time ("…" until the recording runs), a pause/continue button and a
// stop button, drawn with the same widget layer as the main window. It floats above every
// window, can be dragged by its dot, time and frame, and is kept out of the captured picture
// where the system can do that. Its buttons keep their width whatever they say, so nothing
// in the bar moves when "Fasilə" becomes "Davam".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/ui.h"
#include "platform/desktop_window.h"
#include "tk/command.h"

namespace tq_ravik {

// What the bar reads of the recording: whether it is paused, and the seconds recorded so far,
// paused time left out; or that the recorder is still starting.
struct RecordingStatus {
  bool paused = false;
  double elapsed_s = 0;
  bool starting = false;
};

// How the bar reaches the main window: its recorder (nothing while it has none) and the two
// actions of the buttons.
struct ControlBarLinks {
  std::function<std::optional<RecordingStatus>()> status;
  std::function<void()> toggle_pause;
  std::function<void()> stop_recording;
};

class ControlBar : public ui::Toplevel {
 public:
  static constexpr int TICK_MS = 500;

  // Builds the bar as a top-level window of `app` (made with app.emplace<ControlBar>),
  // centred on the placement rectangle `near` 6 pixels below its top edge (never above
  // y = 0), excludes it from capture and starts ticking.
  ControlBar(ui::Widget& app, platform::ScreenRect near, ControlBarLinks links);

  // Tk paths of the bar's parts.
  const std::string& frame() const { return frame_; }
  const std::string& dot() const { return dot_->path(); }
  const std::string& time() const { return time_->path(); }
  const std::string& pause_button() const { return pause_->path(); }
  const std::string& stop_button() const { return stop_->path(); }

  // What the parts show now.
  std::string dot_color() const { return dot_->color(); }
  std::string time_text() const { return time_->text(); }
  std::string pause_text() const { return pause_->text(); }

  // Internal steps, public for tests: a press that may start a drag, the drag itself, and
  // one refresh of time, dot and button (re-armed on the window's timers).
  void grab(int x_root, int y_root);
  void drag(int x_root, int y_root);
  void tick();

 private:
  void build_widgets();
  // One of the bar's two buttons, packed at the right of what is there.
  ui::Button& add_button(ui::Frame& frame, const char* text, int width, std::string_view color,
                         std::string_view hover, ui::Pad padx, std::function<void()> action);
  void bind_dragging();

  ControlBarLinks links_;
  bool blink_ = true;
  // Where the pointer grabbed the bar, from the bar's corner.
  int grab_dx_ = 0;
  int grab_dy_ = 0;
  // The bar's parts, widgets of the bar itself.
  std::string frame_;
  ui::Dot* dot_ = nullptr;
  ui::Label* time_ = nullptr;
  ui::Button* pause_ = nullptr;
  ui::Button* stop_ = nullptr;
  std::vector<tk::Binding> bindings_;
};

}  // namespace tq_ravik
