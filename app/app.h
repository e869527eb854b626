// The main window: a header, the settings card, the recording flow's start button and status
// line, and the recent videos. It wires these parts together (the configuration they share,
// the queue that brings other threads' messages, the window's size and place), starts the
// global shortcuts and is the parent of the program's other windows. It lives as long as the
// process; destroying it ends the event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/message_queue.h"
#include "app/recent_list.h"
#include "app/recording_flow.h"
#include "app/settings_card.h"
#include "app/ui/ui.h"
#include "core/config.h"
#include "tk/photo.h"

namespace tq_ravik {

class Hotkeys;
class LeftoverRecordings;

class App : public ui::Root {
 public:
  explicit App(bool support = false, std::string shop = "", std::string app_info = "");
  ~App() override;

  bool support() const { return support_; }
  const std::string& shop() const { return shop_; }
  const std::string& app_info() const { return app_info_; }
  // Where other threads (hotkeys, finishing) leave messages for the window thread.
  MessageQueue& queue() { return *queue_; }
  // The same queue, for a thread that may outlive the window.
  std::shared_ptr<MessageQueue> shared_queue() const { return queue_; }
  // The stored settings, which the card, the flow and the recent list share.
  ravik_core::Settings& stored_settings() { return stored_settings_; }
  // The window's parts.
  SettingsCard& settings() { return *settings_; }
  RecordingFlow& flow() { return *flow_; }
  RecentList& recent() { return *recent_; }
  // The global shortcuts' thread, started with the window.
  Hotkeys* hotkeys() const { return hotkeys_.get(); }
  // The recordings cut short earlier, taken over at the start.
  LeftoverRecordings& leftovers() { return *leftovers_; }

  // Sizes the window to show everything it holds: 560 units wide, as high as its contents,
  // never taller than the screen's room. The first call places it centred across and a third
  // of the free height down (at least 20 pixels from the top); later calls keep its place
  // unless its bottom would leave the screen.
  void place_window();
  // The most the window's contents may be high: the screen's usable height less the top
  // margin and the window frame.
  int room_height() const;
  // The scale the window was built at: the display's, or less where the settings and the
  // start button would not fit the screen's room at it.
  double scale() const { return toolkit().scale(); }
  // Rebuilds the recent-videos list: up to four rows, fewer when the window would otherwise
  // be taller than the screen's room; then sizes the window to its contents.
  void recent_refresh();
  // The close button: the question while recording (nothing while the recorder starts or the
  // video is being prepared), else the window goes.
  void on_close();

 private:
  void build();
  void build_header();
  void fit_to_screen();
  void start_hotkeys();
  void set_icons();
  void warn_if_ffmpeg_missing();
  void poll_queue();
  // A log-off or shut-down waits while a recording exists: ending then would lose its video.
  void hold_session_for_recording();
  // After a panel changed: the window takes the height of its contents again.
  void contents_changed();

  bool support_;
  std::string shop_;
  std::string app_info_;
  ravik_core::Settings stored_settings_;
  bool built_ = false;   // the widget tree is complete
  bool placed_ = false;  // the window has had its first position
  // Shared with the workers, which may still put their answers after the window went.
  std::shared_ptr<MessageQueue> queue_ = std::make_shared<MessageQueue>();
  std::unique_ptr<Hotkeys> hotkeys_;  // the global shortcuts, for the window's whole life
  std::vector<std::unique_ptr<tk::Photo>> icon_photos_;  // the program icon's pictures
  // The card and the recent list are widgets of the window, which owns them.
  SettingsCard* settings_ = nullptr;
  RecentList* recent_ = nullptr;
  std::unique_ptr<RecordingFlow> flow_;
  std::unique_ptr<LeftoverRecordings> leftovers_;
};

// Where the main window goes: every number in screen pixels.
struct Placement {
  int width = 0, height = 0, x = 0, y = 0;
  bool operator==(const Placement&) const = default;
};

// The window shows its whole required height, or `room` when that is less (the contents are
// then trimmed by the caller); it stays at least 20 pixels below the screen's top and its
// bottom within 20 + room.
Placement main_window_placement(int width, int required_height, int room, int screen_width,
                                int screen_height);

}  // namespace tq_ravik
