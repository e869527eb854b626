#include "core/recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "core/clock.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/ffmpeg_failure.h"
#include "core/paths.h"
#include "core/recording_folder.h"
#include "core/runner.h"
#include "core/text.h"
#include "platform/error_code.h"
#include "platform/files.h"
#include "platform/screen_grabber.h"
#include "platform/screens.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr double START_CHECK_S = 0.3;
constexpr double START_CHECK_MORE_S = 0.2;
constexpr double START_CONFIRM_LIMIT_S = 10;
constexpr double START_CONFIRM_STEP_S = 0.05;
// How long after the launch returned the first frame is assumed to come when ffmpeg never
// prints a marker.
constexpr double FIRST_FRAME_GUESS_S = 0.25;
constexpr double QUIT_WAIT_S = 15;
constexpr double SOUND_JOIN_S = 5;
// The rest of an ended capture's output is a few kilobytes; reading it takes milliseconds.
constexpr double WATCHER_END_WAIT_S = 2;
constexpr std::size_t START_FAILURE_CHARS = 300;

const std::string NO_FFMPEG = "ffmpeg tapılmadı — proqramı yenidən quraşdırın.";
const std::string NOT_STARTED = "Yazı başlamadı. ";
const std::string WINDOW_GONE =
    "Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.";
const std::string BAD_AREA = "Seçilən sahə səhvdir — yenidən seçin.";
// The longest name a file of the temporary folder gets: a segment's file of a recording
// paused a million times.
const std::string LONGEST_TEMP_NAME = "p1000000.mp4";
const std::string CAPTURE_LOST = "Yazı gözlənilmədən dayandı";

void sleep_s(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// ASCII lower case is enough: every pattern is ASCII, and the only letter outside ASCII that
// lower-cases to an ASCII one is the Kelvin sign (to "k"), which no pattern holds.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The warning for a capture that ended by itself, from the tail of its output.
std::string capture_lost_text(const std::string& log) {
  std::string line = lost_capture_reason(log);
  return CAPTURE_LOST + (line.empty() ? "." : ": " + line);
}

}  // namespace

std::string human_error(const std::string& log) {
  const std::string text = ascii_lower(log);
  if (contains(text, "can't find window") || contains(text, "cannot find window"))
    return WINDOW_GONE;
  // Before the area: a full disk's output holds progress lines, "size=" among them.
  if (says_disk_full(text)) return std::string(DISK_FULL);
  if (contains(text, "invalid") && contains(text, "size")) return BAD_AREA;
  if (contains(text, "permission") || contains(text, "access is denied"))
    return std::string(CANNOT_WRITE);
  return "";
}

std::string temp_folder_name(const platform::LocalTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, ".yazilir_%02d%02d%02d%06d", time.hour, time.minute, time.second,
                time.microsecond);
  return text;
}

Recorder::Recorder(Area area, RecorderOptions options)
    : area_(std::move(area)),
      options_(std::move(options)),
      ff_(options_.ff.empty() ? ffmpeg_path() : options_.ff),
      out_dir_(options_.out_dir.empty() ? default_out_dir() : options_.out_dir),
      tmp_(platform::path_in(out_dir_, temp_folder_name(platform::local_now()))),
      parts_(std::make_unique<PartQueue>([this](const PartInputs& inputs, Timeline before) {
        LiveSound* live = live_sound(inputs.number);
        Part part = make_part(ff_, tmp_, inputs, before, live);
        if (live_join_ && live && part.sound == live->path()) live_join_->sound_closed(part.sound);
        return part;
      })) {}

Recorder::~Recorder() {
  // The live sounds ask the part queue where they go: they end before it does.
  for (const auto& segment : segments_) {
    if (segment->live) segment->live->cancel();
  }
  parts_->stop();
  for (const auto& segment : segments_) {
    try {
      segment->stop_sent = true;
      if (segment->proc) {
        segment->proc->kill();
        segment->proc->wait();
      }
      segment->capture->wait_for_end(WATCHER_END_WAIT_S);
      stop_sound(*segment);
      for (const auto& audio : segment->audios) audio->join(SOUND_JOIN_S);
    } catch (...) {
      // A failure of the system here leaves the rest to the members' own destructors.
    }
  }
  for (const auto& audio : abandoned_sound_) {
    audio->stop();
    audio->join(SOUND_JOIN_S);
  }
}

double Recorder::elapsed() const {
  std::lock_guard lock(mutex_);
  if (state_ != State::rec || !t_started_ || segments_.empty()) return elapsed_before_;
  const Segment& running = *segments_.back();
  double until = t_stopping_.value_or(clock_now());
  // A capture that has ended takes no more frames, whoever ended it.
  if (std::optional<double> ended = running.capture->ended_at()) until = std::min(until, *ended);
  // The clock tells how long the capture has run, ffmpeg's progress how much video it has
  // taken: a capture starved of CPU takes none while the clock runs on, and a stop then ends
  // the video short of a count that followed the clock.
  const double written = running.capture->video_written().value_or(0.0);
  return elapsed_before_ + std::max(0.0, std::min(until - running.video_start(), written));
}

std::optional<std::string> Recorder::capture_lost() const {
  std::shared_ptr<Segment> running;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::rec || !t_started_ || segments_.empty()) return std::nullopt;
    running = segments_.back();
  }
  if (running->stop_sent) return std::nullopt;
  std::optional<std::string> log = running->capture->log();
  if (!log) return std::nullopt;
  return capture_lost_text(*log);
}

RecorderState Recorder::state() const {
  return current_state();
}

std::vector<std::string> Recorder::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

std::vector<std::shared_ptr<Segment>> Recorder::segments() const {
  std::lock_guard lock(mutex_);
  return segments_;
}

void Recorder::set_state(State state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

void Recorder::add_error(std::string text) {
  std::lock_guard lock(mutex_);
  errors_.push_back(std::move(text));
}

std::shared_ptr<Segment> Recorder::last_segment() const {
  std::lock_guard lock(mutex_);
  return segments_.empty() ? nullptr : segments_.back();
}

std::unique_ptr<AudioRecorder> Recorder::sound_recorder(const std::string& kind,
                                                        const std::string& path) const {
  return std::make_unique<AudioRecorder>(kind, path, options_.mic_name, options_.find_sound_source);
}

// x11grab records a window by its id, so the title is looked up here; a title that no window
// bears fails the way gdigrab's "Can't find window" does on Windows.
Args Recorder::segment_command(const std::string& video) const {
  std::optional<std::uint64_t> window_id;
  if (area_.is_window() && options_.test_source.empty() &&
      platform::screen_grabber() == platform::ScreenGrabber::x11grab) {
    window_id = platform::find_window_id(area_.title);
    if (!window_id) throw UserError(NOT_STARTED + WINDOW_GONE);
  }
  return capture_cmd(ff_, area_, options_.fps, video, options_.cursor, options_.test_source,
                     window_id);
}

void Recorder::stop_sound(const Segment& segment) const {
  for (const auto& audio : segment.audios) audio->stop();
}

void Recorder::start_segment() {
  auto segment = std::make_shared<Segment>();
  const std::string number = std::to_string(segments().size() + 1);
  segment->video = platform::path_in(tmp_, "v" + number + ".mkv");
  Args cmd = segment_command(segment->video);

  if (options_.sys_audio && options_.sound_available())
    segment->audios.push_back(
        sound_recorder("system", platform::path_in(tmp_, "s" + number + ".wav")));
  if (options_.mic && options_.sound_available())
    segment->audios.push_back(
        sound_recorder("mic", platform::path_in(tmp_, "m" + number + ".wav")));
  for (const auto& audio : segment->audios) audio->start();

  platform::ChildOptions child;
  child.stdin_mode = platform::StdStream::pipe;
  child.stdout_mode = platform::StdStream::null_device;
  child.stderr_mode = platform::StdStream::pipe;
  child.windows_creation_flags = NO_WINDOW;
  try {
    segment->proc =
        std::make_unique<platform::ChildProcess>(platform::ChildProcess::start(cmd, child));
  } catch (const platform::ProcessError& e) {
    stop_sound(*segment);
    // Not waited for now; kept so that the destructor waits for their threads.
    std::lock_guard lock(mutex_);
    for (auto& audio : segment->audios) abandoned_sound_.push_back(std::move(audio));
    throw UserError(launch_failure_text(ff_, e));
  }
  segment->v0 = clock_now() + FIRST_FRAME_GUESS_S;
  if (options_.test_source.empty())
    segment->picture_delay = platform::picture_delay_s(options_.fps);
  std::thread(watch_capture, segment->proc->take_stderr(), segment->capture).detach();
  start_live_sound(*segment, segments().size() + 1);
  if (live_join_)
    live_join_->add_segment(segment->video, segment->live ? segment->live->path() : "");

  std::lock_guard lock(mutex_);
  segments_.push_back(segment);
  t_started_ = clock_now();
  t_stopping_.reset();
}

void Recorder::start_live_sound(Segment& segment, std::size_t number) {
  if (segment.audios.empty()) return;
  std::vector<const AudioRecorder*> sources;
  for (const auto& audio : segment.audios) sources.push_back(audio.get());
  // The segment owns its live sound, which ends first when the segment goes.
  auto sound_start = [&segment]() -> std::optional<double> {
    // The first frame's own stamp comes in the same output, before the marker.
    if (!segment.v0_real()) return std::nullopt;
    return segment.sound_start();
  };
  auto placement = [this, number] { return parts_->after(number - 1); };
  segment.live = std::make_unique<LiveSound>(
      ff_, platform::path_in(tmp_, "a" + std::to_string(number) + ".live.aac"), std::move(sources),
      std::move(sound_start), std::move(placement));
}

LiveSound* Recorder::live_sound(std::size_t number) const {
  std::lock_guard lock(mutex_);
  if (number == 0 || number > segments_.size()) return nullptr;
  return segments_[number - 1]->live.get();
}

void Recorder::stop_segment(Segment& segment) {
  // A capture whose output has ended is lost even while its process is still on its way out.
  const bool lost = segment.proc && !segment.stop_sent &&
                    (!segment.proc->running() || segment.capture->log().has_value());
  segment.stop_sent = true;
  if (segment.proc && !lost) {
    {
      // The count stands still from here: what ffmpeg still takes after the "q" is added
      // once it says when it took it.
      std::lock_guard lock(mutex_);
      t_stopping_ = clock_now();
    }
    segment.proc->stdin_pipe().write_all("q");  // a pipe already closed is no matter
    if (!segment.proc->wait_for(QUIT_WAIT_S)) segment.proc->kill();
  }
  // The watcher reads the rest of the output, "[q] command received" among it, at once.
  if (segment.proc) segment.capture->wait_for_end(WATCHER_END_WAIT_S);
  // One pipe per segment would otherwise stay open until the recorder goes: a recording with
  // a thousand pauses would run out of file handles.
  if (segment.proc) segment.proc->stdin_pipe().close();
  if (lost) add_error(capture_lost_text(segment.capture->log().value_or("")));
  if (live_join_) live_join_->video_closed(segment.video);
  stop_sound(segment);
  for (const auto& audio : segment.audios) audio->join(SOUND_JOIN_S);
  for (std::string& warning : sound_warnings(segment.audios)) add_error(std::move(warning));
  // Once ffmpeg has ended, its own last progress line says how much video the file holds;
  // the clock readings only estimate it, and on a starved machine by far too much.
  std::optional<double> written;
  if (segment.capture->log()) written = segment.capture->video_written();
  std::lock_guard lock(mutex_);
  if (t_started_) {
    double until = segment.capture->quit_seen().value_or(
        t_stopping_.value_or(segment.capture->ended_at().value_or(clock_now())));
    elapsed_before_ += std::max(0.0, written.value_or(until - segment.video_start()));
  }
  t_started_.reset();
  t_stopping_.reset();
}

std::optional<std::string> Recorder::start_check_failure(const Segment& segment) const {
  sleep_s(START_CHECK_S);
  // A busy machine (or Wine) may take seconds before ffmpeg even looks for the window; until
  // it shows that it captures, its end is still a failed start, not a recording that runs.
  const double confirm_until = clock_now() + START_CONFIRM_LIMIT_S;
  while (segment.proc->running() && !segment.v0_real() && clock_now() < confirm_until)
    sleep_s(START_CONFIRM_STEP_S);
  if (segment.proc->running()) return std::nullopt;
  sleep_s(START_CHECK_MORE_S);
  std::string log = segment.capture->log().value_or("");
  std::string reason = human_error(log);
  return NOT_STARTED + (reason.empty() ? last_chars(cause_line(log), START_FAILURE_CHARS) : reason);
}

void Recorder::drop_last_segment() {
  std::shared_ptr<Segment> segment = last_segment();
  if (segment->live) segment->live->cancel();
  segment->stop_sent = true;
  segment->proc->stdin_pipe().close();
  stop_sound(*segment);
  for (const auto& audio : segment->audios) audio->join(SOUND_JOIN_S);
  {
    std::lock_guard lock(mutex_);
    segments_.pop_back();
    t_started_.reset();
    t_stopping_.reset();
  }
  if (live_join_) live_join_->drop_segment(segment->video);
  platform::delete_file(segment->video);
  for (const auto& audio : segment->audios) platform::delete_file(audio->path());
}

void Recorder::make_temp_folder() const {
  if (!can_be_path(out_dir_)) throw UserError(std::string(CANNOT_WRITE));
  // A name the join list cannot carry, or a path too long for some file of the recording,
  // would only show once the recording is over, when the video cannot be made any more.
  if (!list_can_carry(tmp_, list_form())) throw UserError(std::string(UNFIT_FOLDER));
  if (!platform::path_fits(platform::path_in(tmp_, LONGEST_TEMP_NAME)) ||
      !platform::path_fits(longest_video_path(out_dir_, options_.prefix)))
    throw UserError(std::string(UNFIT_FOLDER));
  std::string failure;
  switch (platform::make_folders(tmp_, failure)) {
    case platform::FolderFailure::none:
      return;
    case platform::FolderFailure::unfit_name:
      throw UserError(with_code(UNFIT_FOLDER, code_in(failure)));
    case platform::FolderFailure::cannot:
      throw UserError(write_failure(failure));
  }
}

void Recorder::start() {
  if (ff_.empty()) throw UserError(with_code(NO_FFMPEG, platform::missing_file_code()));
  make_temp_folder();
  // A folder system without locks records all the same, only unclaimed.
  tmp_lock_ = platform::FolderLock::take(tmp_);
  try {
    live_join_ = std::make_unique<LiveJoin>(tmp_);
  } catch (const std::exception&) {
    // The video is then joined after the stop, all of it.
  }
  try {
    start_segment();
  } catch (...) {
    abort();
    throw;
  }
  set_state(State::rec);
  std::optional<std::string> failure = start_check_failure(*last_segment());
  if (!failure) return keep_last_sound_places();
  abort();
  throw UserError(*failure);
}

Recorder::State Recorder::current_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Recorder::pause() {
  if (current_state() != State::rec) return;
  std::shared_ptr<Segment> segment = last_segment();
  stop_segment(*segment);
  keep_last_sound_places();
  set_state(State::paused);
  parts_->add(part_inputs(segments().size(), *segment));
}

// The same check as at the start: a capture that cannot run (the recorded window has gone)
// ends at once, and the recording then stays paused with what it has, so that the user is
// told and a stop still gives the parts recorded so far.
void Recorder::resume() {
  if (current_state() != State::paused) return;
  start_segment();
  set_state(State::rec);
  std::optional<std::string> failure = start_check_failure(*last_segment());
  if (!failure) return keep_last_sound_places();
  drop_last_segment();
  set_state(State::paused);
  throw UserError(*failure);
}

void Recorder::stop() {
  if (current_state() == State::rec) {
    stop_segment(*last_segment());
    keep_last_sound_places();
  }
  set_state(State::stopped);
}

void Recorder::abort() {
  const std::vector<std::shared_ptr<Segment>> opened = segments();
  for (const auto& segment : opened) {
    segment->stop_sent = true;
    if (segment->proc && segment->proc->running()) segment->proc->kill();
    stop_sound(*segment);
  }
  for (const auto& segment : opened) {
    if (segment->live) segment->live->cancel();
  }
  // Windows refuses to delete a file that is still open: the folder can only go once the
  // killed captures have ended and the sound recorders have closed their WAV files.
  for (const auto& segment : opened) {
    if (segment->proc) segment->proc->wait_for(QUIT_WAIT_S);
    for (const auto& audio : segment->audios) audio->join(SOUND_JOIN_S);
  }
  std::vector<AudioRecorder*> abandoned;
  {
    std::lock_guard lock(mutex_);
    for (const auto& audio : abandoned_sound_) abandoned.push_back(audio.get());
  }
  for (AudioRecorder* audio : abandoned) audio->join(SOUND_JOIN_S);
  set_state(State::stopped);
  parts_->stop();
  remove_tmp();
}

// Written when a segment's capture is seen to run, when the sources' first stamps are
// usually known, and again when it ends, when they surely are.
void Recorder::keep_last_sound_places() const {
  std::shared_ptr<Segment> segment = last_segment();
  if (segment && !segment->audios.empty())
    keep_sound_places(tmp_, segments().size(), audio_parts(*segment));
}

void Recorder::remove_tmp() {
  live_join_.reset();  // it holds the growing video open
  // The live encoders read the sound files: they let go of them first.
  for (const std::shared_ptr<Segment>& segment : segments())
    if (segment->live) segment->live->cancel();
  remove_recording_folder(tmp_, tmp_lock_);
}

}  // namespace ravik_core
