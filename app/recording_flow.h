// The recording flow of the main window: the start with its checks and the choice of what is
// recorded, the 3-2-1 countdown, the recorder and its aids (control bar, click rings); pause,
// resume and stop; finishing on a worker thread; the end of a recording with the result
// dialog; the close question while recording. It shows itself through the start button and
// the status line, which it builds at the bottom of the main window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_queue.h"
#include "app/ui/ui.h"
#include "app/worker.h"
#include "core/commands.h"
#include "core/config.h"
#include "platform/desktop_window.h"
#include "tk/timers.h"

namespace ravik_core {
class Recorder;
}

namespace tq_ravik {

class ControlBar;
class ClickOverlay;
class Countdown;

// What the flow needs of the main window beyond the window itself.
struct RecordingFlowLinks {
  bool support = false;  // support mode: videos named "Problem", the support result dialog
  std::string shop;
  std::string app_info;
  // Copies the settings card's choices into the stored settings and saves them.
  std::function<void()> collect;
  // Rebuilds the recent list after a new video.
  std::function<void()> recent_refresh;
};

// Where the recording flow is. set_phase is the one place that changes it, and with it what
// the window shows: the main window, the start button and the aids.
enum class Phase {
  idle,       // no recording: the main window with its start button
  preparing,  // the window is hidden for a start: area picker, countdown; no recorder yet
  starting,   // the recorder's start runs on its worker; the control bar says so
  recording,  // the recorder records (a pause may be closing its segment meanwhile)
  paused,     // the recorder is paused (a resume may be opening a segment meanwhile)
  finishing,  // the recording becomes its video, or a cancelled start is cleaned up
  ending,     // as finishing, and the program ends once that is done
};

class RecordingFlow {
 public:
  // Builds the start button and the status line in `window`. `settings` are the main window's
  // stored settings, `queue` its queue, into which the workers put their results.
  RecordingFlow(ui::Root& window, ravik_core::Settings& settings,
                std::shared_ptr<MessageQueue> queue, RecordingFlowLinks links);
  ~RecordingFlow();
  RecordingFlow(const RecordingFlow&) = delete;
  RecordingFlow& operator=(const RecordingFlow&) = delete;

  void start_recording();
  // Pause or resume. A press while an earlier pause or resume still runs, or while the
  // recorder starts, is kept and carried out once that one has ended; each press turns the
  // wish around, so the last one counts.
  void toggle_pause();
  // Stops the recording and finishes it into its video; while the recorder starts, cancels
  // the start instead (nothing is kept, nothing is said).
  void stop_recording();
  // The program was asked from outside to end (SIGTERM, Ctrl+C, the session's end): whatever
  // box is open gives way, a recording is stopped and finished as the close question's "yes"
  // does, and the program ends once the video is written (without the result dialog); a
  // start under way is cancelled; with no recording it ends at once. Further requests change
  // nothing: the video being written is not given up.
  void end_requested();
  // The close button: the question while recording (asked once it records when the recorder is
  // still starting), nothing while the video is being prepared (closing would lose it); with no
  // recording the window goes.
  void close_requested();
  // One message from the queue; every message goes here, a worker's answer to another window
  // (a `message::Reply`) too, which runs as it is.
  void handle(const QueueMessage& message);
  // Whether no pause or resume runs now.
  bool worker_idle() const { return !pause_worker_.busy(); }
  // Every tick of the queue pump, once no pause or resume runs: a capture that ended by
  // itself stops the recording (its reason in the status line and among the warnings), and
  // a kept pause or resume press is carried out.
  void follow_recording();

  Phase phase() const { return phase_; }
  // The recording in progress, from its start until its finishing result has arrived.
  const std::shared_ptr<ravik_core::Recorder>& rec() const { return rec_; }
  // Whether the user's last press asked for a pause.
  bool pause_wanted() const { return pause_wanted_; }
  ui::Button& start_button() { return *start_button_; }
  ui::Label& status() { return *status_; }
  // The aids while they are open, else null.
  ControlBar* bar() const { return bar_.get(); }
  ClickOverlay* clicks() const { return clicks_.get(); }
  Countdown* countdown() const { return countdown_.get(); }

 private:
  void set_phase(Phase next);
  // What the window shows in each phase: the main window, the start button, the aids.
  void show_phase();
  void open_aids();
  void close_aids();
  void area_picked(const std::optional<ravik_core::Area>& area);
  void begin(const ravik_core::Area& area, platform::ScreenRect near);
  void really_start();
  void started();
  void start_failed(const std::string& text);
  // Hands the recorder to the finishing worker, which waits for a start, pause or resume
  // still running, then finishes it into its video (`keep`) or throws it away.
  void close_recording(bool keep);
  void finished(const FinishResult& result);
  void keep_in_recent(const std::string& video);
  // Starts the pause (or resume) worker on `recorder`; it answers PauseDone, or PauseFailed or
  // ResumeFailed.
  void start_pause_worker(const std::shared_ptr<ravik_core::Recorder>& recorder, bool pause);
  void pause_done(bool paused);
  // A failed pause or resume: the wish goes back to what the recorder still is.
  void pause_worker_failed();
  // A failed resume also shows the recorder's text (the recording stays paused).
  void resume_failed(const std::string& text);
  // Open boxes give way and the main window goes once they have returned.
  void end_program();
  void show_error(const std::string& text);

  ui::Root& window_;
  ravik_core::Settings& settings_;
  // Shared with the workers, which may still put their results after the window went.
  std::shared_ptr<MessageQueue> queue_;
  RecordingFlowLinks links_;
  ui::Button* start_button_ = nullptr;
  ui::Label* status_ = nullptr;

  Phase phase_ = Phase::idle;
  std::shared_ptr<ravik_core::Recorder> rec_;
  // The aids are windows of the main window, which owns them; the flow reaches them through
  // handles that empty when they go, and closes them with destroy().
  ui::Ref<Countdown> countdown_;
  ui::Ref<ControlBar> bar_;
  ui::Ref<ClickOverlay> clicks_;
  bool pause_wanted_ = false;  // the last pause or resume press asked for a pause
  bool close_wanted_ = false;  // closed while starting: the question comes once it records
  // Why the capture ended by itself, kept for the end of finishing: the status line that
  // showed it is taken over by the progress texts.
  std::optional<std::string> lost_;
  Worker start_worker_{queue_};   // the recorder's start
  Worker pause_worker_{queue_};   // the running pause or resume, at most one
  Worker finish_worker_{queue_};  // turns a stopped recording into its video
  ravik_core::Area area_;         // what the recording being started captures
  platform::ScreenRect near_;     // where its countdown and control bar are placed
  tk::Timers timers_;             // last: cancelled before anything they would reach goes
};

// The recent list after a new video at `path`: the path first, then the old entries other
// than it, in their order, ten in all at most.
std::vector<std::string> recent_with(const std::vector<std::string>& recent,
                                     const std::string& path);

}  // namespace tq_ravik
