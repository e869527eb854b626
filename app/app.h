// The main window: the user's choices, the start button, the status line and the recent
// videos; it owns the recording flow and is the parent and timer owner of the program's other
// windows. It lives as long as the process; destroying it ends the event loop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_queue.h"
#include "app/ui/ui.h"
#include "app/worker.h"
#include "core/commands.h"
#include "core/config.h"
#include "core/screens.h"
#include "platform/desktop_window.h"
#include "tk/photo.h"
#include "tk/variable.h"
#include "tk/window.h"

namespace ravik_core {
class Recorder;
}

namespace tq_ravik {

class ControlBar;
class ClickOverlay;
class Hotkeys;

class App : public ui::Root {
 public:
  explicit App(bool support = false, std::string shop = "", std::string app_info = "");
  ~App() override;

  bool support() const { return support_; }
  const std::string& shop() const { return shop_; }
  const std::string& app_info() const { return app_info_; }
  // The recording in progress, from its start until its finishing result has arrived.
  const std::shared_ptr<ravik_core::Recorder>& rec() const { return rec_; }
  // Where other threads (hotkeys, finishing) leave messages for the window thread.
  MessageQueue& q() { return *q_; }
  // The same queue, for a thread that may outlive the window.
  std::shared_ptr<MessageQueue> shared_q() const { return q_; }

  void start_recording();
  // Pause or resume. A press while an earlier pause or resume still runs is kept and carried
  // out once that one has ended; each press turns the wish around, so the last one counts.
  void toggle_pause();
  void stop_recording();
  // The program was asked from outside to end (SIGTERM, Ctrl+C): a recording is stopped and
  // finished as the close question's "yes" does, and the program ends once the video is
  // written (without the result dialog); with no recording it ends at once. A second request
  // ends it at once: the recorded parts then stay in the recording's temporary folder.
  void end_requested();

  // Internal steps, public for the tests and for the windows that work with the main window.
  ravik_core::Config& cfg() { return cfg_; }
  ui::Button& go() { return *go_; }
  ui::Label& status() { return *status_; }
  ui::Label& dir_lbl() { return *dir_lbl_; }
  ui::Frame& area_extra() { return *area_extra_; }
  ui::Frame& mic_row() { return *mic_row_; }
  ui::Frame& recent_box() { return *recent_box_; }
  tk::StringVar& area_var() { return *area_var_; }
  tk::StringVar& fps_var() { return *fps_var_; }
  tk::BoolVar& sys_var() { return *sys_var_; }
  tk::BoolVar& mic_var() { return *mic_var_; }
  tk::BoolVar& clicks_var() { return *clicks_var_; }
  tk::BoolVar& cursor_var() { return *cursor_var_; }
  tk::BoolVar& cd_var() { return *cd_var_; }
  // Sizes the window to show everything it holds: 560 units wide, as high as its contents,
  // never taller than the screen's room. The first call places it centred across and a third
  // of the free height down (at least 20 pixels from the top); later calls keep its place
  // unless its bottom would leave the screen.
  void place_window();
  // The most the window's contents may be high: the screen's usable height less the top
  // margin and the window frame.
  int room_height() const;
  // Rebuilds the recent-videos list: up to four rows, fewer when the window would otherwise
  // be taller than the screen's room; then sizes the window to its contents.
  void recent_refresh();
  // Copies the card's choices into cfg and saves it; the start of a recording calls it first.
  void collect();
  // The settings panels' state: null or empty until the panel that makes it was first built.
  const std::optional<std::vector<ravik_core::Monitor>>& mons() const { return mons_; }
  const std::vector<std::string>& mon_names() const { return mon_names_; }
  tk::StringVar* mon_var() const { return mon_var_.get(); }
  tk::StringVar* win_var() const { return win_var_.get(); }
  const std::vector<std::string>& win_titles() const { return win_titles_; }
  tk::StringVar* micname_var() const { return micname_var_.get(); }
  // The global shortcuts' thread, started with the window.
  Hotkeys* hk() const { return hk_.get(); }
  void poll_queue();
  void on_close();
  // The recording flow's steps (see app_recording.cpp).
  void area_picked(const std::optional<ravik_core::Area>& area);
  void begin(const ravik_core::Area& area, platform::ScreenRect near);
  void countdown(int n);
  void really_start();
  void finished(const FinishResult& result);
  // Every tick of the queue pump, once no pause or resume runs: a capture that ended by
  // itself stops the recording (its reason in the status line and among the warnings), and
  // a kept pause or resume press is carried out.
  void follow_recording();
  // Whether the user's last press asked for a pause.
  bool pause_wanted() const { return pause_wanted_; }
  // A start is under way: from hiding the window for it to the recorder's start.
  bool preparing() const { return preparing_; }
  // A finished recording is being turned into a video.
  bool busy() const { return busy_; }
  const std::shared_ptr<ControlBar>& bar() const { return bar_; }
  const std::shared_ptr<ClickOverlay>& clicks() const { return clicks_; }
  // The countdown window and its digit label, once the first countdown has made them.
  const std::string& cd() const { return cd_.path(); }
  const std::string& cd_lbl() const { return cd_lbl_.path(); }

 private:
  void build();
  void lbl(ui::Widget& parent, const std::string& t);
  void start_hotkeys();
  void set_icons();
  void warn_if_ffmpeg_missing();

  void area_changed();
  void mic_changed();
  void pick_dir();
  void dir_refresh();
  void fill_mic_row();
  void add_recent_row(const std::string& video);
  void trim_recent_to_room();
  // After a panel changed: the window takes the height of its contents again.
  void contents_changed();
  // Closing while a recorder exists (the question while recording).
  void close_while_recording();
  void show_again();
  // Starts the pause (or resume) worker on r; a failure comes back as a "pause failed" or
  // "resume failed" message.
  void start_pause_worker(const std::shared_ptr<ravik_core::Recorder>& r, bool pause);
  // A failed pause or resume: the wish goes back to what the recorder still is; a failed
  // resume shows the recorder's text (the recording stays paused).
  void pause_worker_failed(const QueueMessage& message);

  bool support_;
  std::string shop_;
  std::string app_info_;
  ravik_core::Config cfg_;
  std::shared_ptr<ravik_core::Recorder> rec_;
  std::shared_ptr<ControlBar> bar_;
  std::shared_ptr<ClickOverlay> clicks_;
  bool busy_ = false;          // a finished recording is being turned into a video
  bool preparing_ = false;     // a start is under way: from hiding the window to the recorder
  bool built_ = false;         // the widget tree is complete
  bool placed_ = false;        // the window has had its first position
  bool pause_wanted_ = false;  // the last pause or resume press asked for a pause
  bool ending_ = false;        // asked to end: ends once the recording is finished
  // Shared with the workers, which may still put their answers after the window went.
  std::shared_ptr<MessageQueue> q_ = std::make_shared<MessageQueue>();
  std::unique_ptr<Hotkeys> hk_;  // the global shortcuts, for the window's whole life
  Worker pause_worker_{q_};      // the running pause or resume, at most one
  Worker finish_worker_{q_};     // turns a stopped recording into its video
  ravik_core::Area area_;        // what the recording being started captures
  platform::ScreenRect near_;    // where its countdown and control bar are placed
  std::vector<std::unique_ptr<tk::Photo>> icon_photos_;  // the program icon's pictures
  tk::Window cd_;
  tk::Window cd_lbl_;

  std::shared_ptr<tk::StringVar> area_var_;
  std::shared_ptr<tk::BoolVar> sys_var_;
  std::shared_ptr<tk::BoolVar> mic_var_;
  std::shared_ptr<tk::BoolVar> clicks_var_;
  std::shared_ptr<tk::BoolVar> cursor_var_;
  std::shared_ptr<tk::BoolVar> cd_var_;
  std::shared_ptr<tk::StringVar> fps_var_;

  ui::Frame* area_extra_ = nullptr;
  ui::Frame* mic_row_ = nullptr;
  ui::Label* dir_lbl_ = nullptr;
  ui::OptionMenu* fps_menu_ = nullptr;
  ui::Button* dir_button_ = nullptr;
  ui::Button* go_ = nullptr;
  ui::Label* status_ = nullptr;
  ui::Frame* recent_box_ = nullptr;

  std::optional<std::vector<ravik_core::Monitor>> mons_;  // the monitors last shown
  std::vector<std::string> mon_names_;
  std::shared_ptr<tk::StringVar> mon_var_;
  std::shared_ptr<tk::StringVar> win_var_;
  std::vector<std::string> win_titles_;  // full titles behind the window menu, in its order
  std::shared_ptr<tk::StringVar> micname_var_;
};

// The labels of the area selector, in order, for the stored values "screen", "region" and
// "window"; any other stored value shows the first.
std::string area_label(const ravik_core::Config& area);
// The frame-rate menu's entry for a stored `fps`.
std::string fps_label(const ravik_core::Config& fps);
// Where the main window goes: every number in screen pixels.
struct Placement {
  int width = 0, height = 0, x = 0, y = 0;
  bool operator==(const Placement&) const = default;
};

// The recent list after a new video at `path`: the path first, then the old entries (when
// `recent` is a list) that are texts other than it, in their order, ten in all at most.
std::vector<std::string> recent_with(const ravik_core::Config& recent, const std::string& path);

// The window shows its whole required height, or `room` when that is less (the contents are
// then trimmed by the caller); it stays at least 20 pixels below the screen's top and its
// bottom within 20 + room.
Placement main_window_placement(int width, int required_height, int room, int screen_width,
                                int screen_height);

}  // namespace tq_ravik
