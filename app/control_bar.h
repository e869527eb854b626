// The floating control bar shown while recording: a record dot that blinks while recording
// and turns amber while paused, the recorded time, a pause/continue button and a stop button.
// It floats above every window, can be dragged by its dot, time and frame, and is kept out
// of the captured picture where the system can do that.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tk/command.h"
#include "app/tk/interp.h"
#include "app/tk/timers.h"
#include "app/tk/window.h"
#include "platform/desktop_window.h"

namespace tq_ravik {

// What the bar reads of the recording: the recorder's state ("rec", "paused", ...) and the
// seconds recorded so far, paused time left out.
struct RecordingStatus {
  std::string state;
  double elapsed_s = 0;
};

// How the bar reaches the main window: its recorder (nothing while it has none) and the two
// actions of the buttons.
struct ControlBarLinks {
  std::function<std::optional<RecordingStatus>()> status;
  std::function<void()> toggle_pause;
  std::function<void()> stop_recording;
};

class ControlBar {
 public:
  static constexpr int TICK_MS = 500;

  // Builds the bar as a top-level window of `app_window`, centred on the placement rectangle
  // `near` 6 pixels below its top edge (never above y = 0), excludes it from capture and
  // starts ticking.
  ControlBar(tk::Interp& tk, std::string_view app_window, platform::ScreenRect near,
             ControlBarLinks links);
  ~ControlBar();
  ControlBar(const ControlBar&) = delete;
  ControlBar& operator=(const ControlBar&) = delete;

  // Destroys the bar's window; ignores every error, so it may be called again.
  void close();

  const std::string& window() const { return win_.path(); }
  const std::string& dot() const { return dot_.path(); }
  const std::string& time() const { return time_.path(); }
  const std::string& pause_button() const { return pbtn_.path(); }
  const std::string& stop_button() const { return stop_.path(); }
  const std::string& frame() const { return frame_.path(); }

  // Internal steps, public for tests: a press that may start a drag, the drag itself, and
  // one refresh of time, dot and button (re-arms itself while the window exists).
  void grab(int x_root, int y_root);
  void drag(int x_root, int y_root);
  void tick();

 private:
  void build_widgets();
  void bind_dragging();

  tk::Interp& tk_;
  ControlBarLinks links_;
  bool blink_ = true;
  int dx_ = 0;
  int dy_ = 0;
  tk::Command pause_command_;
  tk::Command stop_command_;
  tk::Window win_;
  tk::Window frame_;
  tk::Window dot_;
  tk::Window time_;
  tk::Window pbtn_;
  tk::Window stop_;
  std::vector<tk::Binding> bindings_;
  tk::Timers timers_;
};

}  // namespace tq_ravik
