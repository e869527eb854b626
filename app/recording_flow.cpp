#include "app/recording_flow.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/aid_geometry.h"
#include "app/area_picker.h"
#include "app/click_overlay.h"
#include "app/control_bar.h"
#include "app/countdown.h"
#include "app/icons.h"
#include "app/palette.h"
#include "app/result_dialog.h"
#include "app/settings_rules.h"
#include "app/texts.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/screens.h"
#include "platform/error_code.h"
#include "platform/shell.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* PREPARING_TEXT = "  Video hazırlanır…";
constexpr const char* CANCELLING_TEXT = "  Yazı ləğv edilir…";
constexpr const char* NO_FFMPEG = "ffmpeg.exe tapılmadı — proqramı yenidən quraşdırın.";
constexpr const char* NO_WINDOW = "Pəncərə seçilməyib.";
constexpr const char* CLOSE_QUESTION = "Yazı davam edir. Dayandırıb video hazırlansın?";
constexpr int PICKER_DELAY_MS = 250;
constexpr int NO_COUNTDOWN_DELAY_MS = 200;
constexpr int AFTER_COUNTDOWN_MS = 150;
constexpr std::size_t RECENT_MAX = 10;

bool records(Phase phase) {
  return phase == Phase::recording || phase == Phase::paused;
}

// The warnings for the result dialog: why the capture ended by itself first, where the user
// sees it, then the others.
std::vector<std::string> lost_first(std::vector<std::string> warnings,
                                    const std::optional<std::string>& lost) {
  if (!lost) return warnings;
  std::vector<std::string> out{*lost};
  for (std::string& w : warnings)
    if (w != *lost) out.push_back(std::move(w));
  return out;
}

// What the pause or resume worker leaves in the queue when its step failed.
QueueMessage failure(bool pause, std::string text) {
  if (pause) return message::PauseFailed{std::move(text)};
  return message::ResumeFailed{std::move(text)};
}

}  // namespace

std::vector<std::string> recent_with(const std::vector<std::string>& recent,
                                     const std::string& path) {
  std::vector<std::string> out{path};
  for (const std::string& entry : recent) {
    if (out.size() == RECENT_MAX) break;
    if (entry != path) out.push_back(entry);
  }
  return out;
}

RecordingFlow::RecordingFlow(ui::Root& window, ravik_core::Settings& settings,
                             std::shared_ptr<MessageQueue> queue, RecordingFlowLinks links)
    : window_(window), settings_(settings), queue_(std::move(queue)), links_(std::move(links)) {
  start_button_ = &window_.add<ui::Button>({.text = START_TEXT,
                                            .image = icon_img("rec", WHITE, 18),
                                            .height = 58,
                                            .corner_radius = 14,
                                            .fg_color = std::string(RED),
                                            .hover_color = std::string(RED_H),
                                            .font = {17, true},
                                            .command = [this] { start_recording(); }});
  start_button_->pack({.fill = ui::Fill::x, .padx = 22, .pady = {16, 4}});
  status_ =
      &window_.add<ui::Label>({.text = STATUS_TEXT, .font = {11}, .text_color = std::string(MUT)});
  // As wide as the window, so that a shorter text still covers the longer one before it: a
  // shrinking label leaves the uncovered strip to its parent's redraw, which Windows under Wine
  // does not always make.
  status_->pack({.fill = ui::Fill::x, .pady = {0, 6}});
}

RecordingFlow::~RecordingFlow() = default;

void RecordingFlow::handle(const QueueMessage& message) {
  std::visit(Handlers{[this](const message::Toggle&) {
                        if (phase_ == Phase::idle) {
                          // A box still waiting for the user (a refused start's) is answered
                          // first, rather than stacked under another one.
                          if (tk::dialog_open()) return;
                          window_.deiconify();
                          start_recording();
                        } else {
                          stop_recording();  // nothing while preparing or finishing
                        }
                      },
                      [this](const message::Pause&) { toggle_pause(); },
                      [this](const message::Started&) { started(); },
                      [this](const message::StartFailed& m) { start_failed(m.text); },
                      [this](const message::PauseDone& m) { pause_done(m.paused); },
                      [this](const message::Progress& m) { status_->set_text(m.text); },
                      [this](const message::Done& m) { finished(m.result); },
                      [this](const message::PauseFailed&) { pause_worker_failed(); },
                      [this](const message::ResumeFailed& m) {
                        pause_worker_failed();
                        resume_failed(m.text);
                      },
                      [this](const message::End&) { end_requested(); },
                      // A worker's answer to another window (a result dialog, the leftover
                      // recordings) runs as it is.
                      [](const message::Reply& m) {
                        if (m.run) m.run();
                      }},
             message);
}

void RecordingFlow::set_phase(Phase next) {
  phase_ = next;
  // A close kept for the start's end lapses when the start ends any other way.
  if (next != Phase::starting && next != Phase::recording) close_wanted_ = false;
  show_phase();
}

void RecordingFlow::show_phase() {
  switch (phase_) {
    case Phase::idle:
      close_aids();
      start_button_->set_enabled(true);
      start_button_->set_text(START_TEXT);
      status_->set_text(STATUS_TEXT);
      window_.deiconify();
      break;
    case Phase::preparing:
      window_.withdraw();
      break;
    case Phase::starting:
    case Phase::recording:
    case Phase::paused:
      window_.withdraw();
      open_aids();
      break;
    case Phase::finishing:
    case Phase::ending:
      close_aids();
      window_.deiconify();
      start_button_->set_enabled(false);
      start_button_->set_text(PREPARING_TEXT);
      break;
  }
}

// The control bar from the start on, so that the user sees at once that the recording is
// starting; the click rings once it records.
void RecordingFlow::open_aids() {
  if (!bar_) {
    bar_ = ui::Ref(window_.emplace<ControlBar>(
        near_, ControlBarLinks{[this]() -> std::optional<RecordingStatus> {
                                 if (!rec_) return std::nullopt;
                                 if (phase_ == Phase::starting)
                                   return RecordingStatus{.starting = true};
                                 return RecordingStatus{
                                     .paused = rec_->state() == ravik_core::RecorderState::paused,
                                     .elapsed_s = rec_->elapsed()};
                               },
                               [this] { toggle_pause(); }, [this] { stop_recording(); }}));
  }
  if (!clicks_ && phase_ != Phase::starting && settings_.clicks)
    clicks_ = ui::Ref(window_.emplace<ClickOverlay>());
}

// The control bar's own stop button may be what called this: destroy lets the bar finish its
// callback.
void RecordingFlow::close_aids() {
  if (ControlBar* bar = bar_.get()) bar->destroy();
  if (ClickOverlay* clicks = clicks_.get()) clicks->destroy();
  bar_ = {};
  clicks_ = {};
}

void RecordingFlow::start_recording() {
  if (phase_ != Phase::idle) return;
  if (ravik_core::ffmpeg_path().empty()) {
    show_error(ravik_core::with_code(NO_FFMPEG, platform::missing_file_code()));
    return;
  }
  links_.collect();
  if (settings_.area == ravik_core::AreaMode::region) {
    set_phase(Phase::preparing);
    timers_.after(PICKER_DELAY_MS, [this] {
      try {
        window_.emplace<AreaPicker>(
            [this](std::optional<ravik_core::Area> picked) { area_picked(picked); });
      } catch (...) {
        // No picker: the start is abandoned as after Escape, not left hidden for ever.
        area_picked(std::nullopt);
        throw;
      }
    });
    return;
  }
  const std::vector<ravik_core::Monitor> screens = ravik_core::monitors();
  if (settings_.area == ravik_core::AreaMode::window) {
    // Only a real window's title is ever stored: empty text means that none was chosen.
    const std::string title = settings_.window;
    if (title.empty()) {
      tk::show_warning(window_.interp(), window_.path(), std::string(ravik_core::APP_NAME),
                       NO_WINDOW);
      return;
    }
    const ravik_core::Monitor& primary = screens.front();
    begin(ravik_core::Area::window(title), {primary.x, primary.y, primary.w, primary.h});
    return;
  }
  const ravik_core::Monitor& m = screens.at(monitor_choice(settings_.monitor, screens.size()));
  begin(ravik_core::Area::rect(m.x, m.y, m.w, m.h), {m.x, m.y, m.w, m.h});
}

void RecordingFlow::area_picked(const std::optional<ravik_core::Area>& area) {
  if (phase_ != Phase::preparing) return;
  if (!area) {
    set_phase(Phase::idle);
    return;
  }
  begin(*area, {area->x, area->y, area->w, area->h});
}

void RecordingFlow::begin(const ravik_core::Area& area, platform::ScreenRect near) {
  set_phase(Phase::preparing);
  area_ = area;
  near_ = near;
  if (settings_.countdown) {
    countdown_ = ui::Ref(window_.emplace<Countdown>(
        near, [this] { timers_.after(AFTER_COUNTDOWN_MS, [this] { really_start(); }); }));
  } else {
    timers_.after(NO_COUNTDOWN_DELAY_MS, [this] { really_start(); });
  }
}

// The recorder's start waits for ffmpeg to show that it captures, which a slow machine (or an
// antivirus scanning ffmpeg) can stretch to seconds: it runs on its own worker, and the
// window thread goes on answering meanwhile.
void RecordingFlow::really_start() {
  if (phase_ != Phase::preparing) return;
  try {
    ravik_core::RecorderOptions options;
    options.fps = settings_.fps;
    options.cursor = settings_.cursor;
    options.sys_audio = settings_.sys_audio;
    options.mic = settings_.mic;
    options.mic_name = settings_.mic_name;
    options.out_dir = settings_.out_dir;
    options.prefix = links_.support ? "Problem" : "Ekran";
    rec_ = std::make_shared<ravik_core::Recorder>(area_, options);
    pause_wanted_ = false;
    start_worker_.run(
        [recorder = rec_]() -> std::optional<QueueMessage> {
          recorder->start();
          return message::Started{};
        },
        [](const std::string& error) { return message::StartFailed{error}; });
  } catch (const std::exception& error) {
    // No thread for the start, or no memory for the recorder.
    rec_.reset();
    set_phase(Phase::idle);
    show_error(ravik_core::user_text(error));
    return;
  }
  set_phase(Phase::starting);
}

// After a cancelled start (or one overtaken by an end request) the finishing worker has the
// recorder already.
void RecordingFlow::started() {
  if (phase_ != Phase::starting) return;
  set_phase(Phase::recording);
  follow_recording();  // a pause pressed during the start
  if (std::exchange(close_wanted_, false)) close_requested();
}

void RecordingFlow::start_failed(const std::string& text) {
  if (phase_ != Phase::starting) return;
  rec_.reset();
  set_phase(Phase::idle);
  show_error(text);
}

void RecordingFlow::toggle_pause() {
  if (phase_ != Phase::starting && !records(phase_)) return;
  // At rest the wish is what the recorder is, so turning it around asks for the other state;
  // while a worker (or the start) runs, the press is kept in the wish for when that one ends.
  pause_wanted_ = !pause_wanted_;
  if (records(phase_) && !pause_worker_.busy()) follow_recording();
}

void RecordingFlow::start_pause_worker(const std::shared_ptr<ravik_core::Recorder>& recorder,
                                       bool pause) {
  pause_worker_.try_run(
      [recorder, pause]() -> std::optional<QueueMessage> {
        if (pause)
          recorder->pause();
        else
          recorder->resume();
        return message::PauseDone{recorder->state() == ravik_core::RecorderState::paused};
      },
      [pause](const std::string& error) { return failure(pause, error); });
}

void RecordingFlow::pause_done(bool paused) {
  if (records(phase_)) set_phase(paused ? Phase::paused : Phase::recording);
}

void RecordingFlow::pause_worker_failed() {
  if (!records(phase_)) return;
  const bool paused = rec_->state() == ravik_core::RecorderState::paused;
  set_phase(paused ? Phase::paused : Phase::recording);
  pause_wanted_ = paused;
}

void RecordingFlow::resume_failed(const std::string& text) {
  if (!records(phase_)) return;
  // While recording the main window is hidden: the box stands alone.
  tk::show_error(window_.interp(), "", std::string(ravik_core::APP_NAME), text);
}

void RecordingFlow::follow_recording() {
  std::shared_ptr<ravik_core::Recorder> recorder = rec_;
  if (!records(phase_) || pause_worker_.busy()) return;
  if (std::optional<std::string> lost = recorder->capture_lost()) {
    lost_ = *lost;
    stop_recording();
    status_->set_text(*lost);
    return;
  }
  if (phase_ == Phase::recording && pause_wanted_)
    start_pause_worker(recorder, true);
  else if (phase_ == Phase::paused && !pause_wanted_)
    start_pause_worker(recorder, false);
}

void RecordingFlow::end_requested() {
  tk::end_dialogs(window_.interp());
  switch (phase_) {
    case Phase::idle:
    case Phase::preparing:
      end_program();
      return;
    case Phase::starting:
      set_phase(Phase::ending);
      close_recording(false);
      return;
    case Phase::recording:
    case Phase::paused:
      set_phase(Phase::ending);
      close_recording(true);
      return;
    case Phase::finishing:
      set_phase(Phase::ending);
      return;
    case Phase::ending:
      return;
  }
}

void RecordingFlow::stop_recording() {
  if (phase_ == Phase::starting) {
    set_phase(Phase::finishing);
    start_button_->set_text(CANCELLING_TEXT);
    close_recording(false);
  } else if (records(phase_)) {
    set_phase(Phase::finishing);
    close_recording(true);
  }
}

void RecordingFlow::close_recording(bool keep) {
  finish_worker_.run(
      [recorder = rec_, queue = queue_, start_worker = start_worker_, pause_worker = pause_worker_,
       keep]() -> std::optional<QueueMessage> {
        // The recorder's operations never overlap.
        start_worker.wait_idle();
        pause_worker.wait_idle();
        if (!keep) {
          // A start that failed has cleaned up after itself already.
          if (recorder->state() == ravik_core::RecorderState::rec) recorder->abort();
          return message::Done{FinishResult{}};
        }
        // The result is shown as soon as the video is in place; the temporary folder is
        // removed meanwhile, and this job counts as running until it is gone.
        recorder->finish(
            [queue](const std::string& progress) { queue->put(message::Progress{progress}); },
            [queue, recorder](const std::string& video) {
              queue->put(message::Done{FinishResult{video, {}, recorder->video_duration()}});
            });
        return std::nullopt;
      },
      [](const std::string& error) {
        return message::Done{FinishResult{{}, error}};
      });
}

void RecordingFlow::finished(const FinishResult& result) {
  const std::vector<std::string> warnings =
      lost_first(rec_ ? rec_->errors() : std::vector<std::string>{}, lost_);
  const std::optional<std::string> lost = std::exchange(lost_, std::nullopt);
  rec_.reset();
  if (phase_ == Phase::ending) {
    // Asked to end: the video is kept in the recent list, and no window holds the program.
    if (!result.path.empty()) keep_in_recent(result.path);
    end_program();
    return;
  }
  set_phase(Phase::idle);
  if (!result.err.empty()) {
    show_error(lost ? *lost + "\n\n" + result.err : result.err);
    return;
  }
  if (result.path.empty()) return;  // a cancelled start: nothing was made
  keep_in_recent(result.path);
  links_.recent_refresh();
  window_.emplace<ResultDialog>(
      ResultDialogLinks{
          .support = links_.support,
          .shop = links_.shop,
          .app_info = links_.app_info,
          .recent_refresh = links_.recent_refresh,
          .open_path = [](const std::string& path) { platform::open_path(path); },
          .show_in_folder = [](const std::string& path) { platform::show_in_folder(path); },
          .open_url = [](const std::string& url) { platform::open_url(url); },
          .queue = queue_},
      result.path, warnings, result.duration_s);
}

void RecordingFlow::keep_in_recent(const std::string& video) {
  settings_.recent = recent_with(settings_.recent, video);
  ravik_core::save_config(settings_);
}

// While the recorder starts or a video is being prepared the window stays open: closing it
// would end the process and lose the video before it is written.
void RecordingFlow::close_requested() {
  if (phase_ == Phase::idle || phase_ == Phase::preparing) {
    end_program();
    return;
  }
  if (phase_ == Phase::starting) {
    // Asked as soon as the recording runs: closing now would end a start half-way.
    close_wanted_ = true;
    return;
  }
  if (!records(phase_)) return;
  // The question waits for the user; an end request or a lost capture may have stopped the
  // recording meanwhile.
  if (tk::ask_yes_no(window_.interp(), window_.path(), std::string(ravik_core::APP_NAME),
                     CLOSE_QUESTION) &&
      records(phase_))
    stop_recording();
}

// Destroying the window under an open box would pull it from under its own wait: the boxes
// give way first, and the window goes once they have returned.
void RecordingFlow::end_program() {
  if (phase_ != Phase::ending) set_phase(Phase::ending);
  timers_.cancel_all();
  if (!tk::dialog_open()) {
    window_.destroy();
    return;
  }
  tk::end_dialogs(window_.interp());
  timers_.after(0, [this] { window_.destroy(); });
}

void RecordingFlow::show_error(const std::string& text) {
  tk::show_error(window_.interp(), window_.path(), std::string(ravik_core::APP_NAME), text);
}

}  // namespace tq_ravik
