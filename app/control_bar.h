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
#include "tk/timers.h"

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

class ControlBar {
 public:
  static constexpr int TICK_MS = 500;

  // Builds the bar as a top-level window of `app`, centred on the placement rectangle `near`
  // 6 pixels below its top edge (never above y = 0), excludes it from capture and starts
  // ticking.
  ControlBar(ui::Widget& app, platform::ScreenRect near, ControlBarLinks links);
  ~ControlBar();
  ControlBar(const ControlBar&) = delete;
  ControlBar& operator=(const ControlBar&) = delete;

  // Destroys the bar's window; ignores every error, so it may be called again.
  void close();

  // Tk paths of the bar's parts.
  const std::string& window() const { return window_; }
  const std::string& frame() const { return frame_; }
  const std::string& dot() const { return dot_; }
  const std::string& time() const { return time_; }
  const std::string& pause_button() const { return pause_; }
  const std::string& stop_button() const { return stop_; }

  // What the parts show now (empty once the bar is closed).
  std::string dot_color() const;
  std::string time_text() const;
  std::string pause_text() const;

  // Internal steps, public for tests: a press that may start a drag, the drag itself, and
  // one refresh of time, dot and button (re-arms itself while the window exists).
  void grab(int x_root, int y_root);
  void drag(int x_root, int y_root);
  void tick();

 private:
  void build_widgets();
  void bind_dragging();
  bool open() const;

  tk::Interp& tk_;
  ControlBarLinks links_;
  bool blink_ = true;
  int dx_ = 0;
  int dy_ = 0;
  ui::Toplevel* win_ = nullptr;  // owned by the main window's widget tree
  ui::Dot* dot_widget_ = nullptr;
  ui::Label* time_widget_ = nullptr;
  ui::Button* pause_widget_ = nullptr;
  std::string window_, frame_, dot_, time_, pause_, stop_;
  std::vector<tk::Binding> bindings_;
  tk::Timers timers_;
};

}  // namespace tq_ravik
