// One recording as a sequence of segments: each start or resume opens a segment (one ffmpeg
// capture writing a silent video, the sound recorders writing WAV files beside it, one watcher
// thread on ffmpeg's error output), each pause or stop closes it, and finish turns the
// segments into one MP4 file.
//
// Threads: the window thread constructs, starts and reads state, elapsed and errors at any
// time; pause and resume run on short-lived worker threads and finish on another. The
// recorder does not keep its own operations apart (start, pause, resume, stop, abort and finish
// must not overlap; the main window sees to that); the fields other threads read are guarded
// by one small mutex.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/capture_log.h"
#include "core/commands.h"
#include "core/live_join.h"
#include "core/live_sound.h"
#include "core/parts.h"
#include "platform/folder_lock.h"
#include "platform/local_time.h"
#include "platform/process.h"

namespace ravik_core {

// Where a recorder is: not started yet, recording, paused, or stopped for good.
enum class RecorderState { idle, rec, paused, stopped };

// The recorder's choices beyond the area, with their defaults.
struct RecorderOptions {
  int fps = 30;
  bool cursor = true;
  bool sys_audio = true;
  bool mic = false;
  std::string mic_name;  // empty: the default microphone
  std::string out_dir;   // empty: default_out_dir()
  std::string ff;        // empty: ffmpeg_path()
  Args test_source;      // not empty: ffmpeg input arguments that replace the screen input
  std::string prefix = "Ekran";
  // Where the sound recorders find their devices, and whether sound can be recorded at all
  // (asked anew for each source of each segment): the sound system's own unless a test or a
  // benchmark puts a scripted device in.
  SourceFinder find_sound_source = platform::find_source;
  std::function<bool()> sound_available = audio_available;
};

// One segment: its video file, its sound recorders (computer sound first, then microphone),
// its capture process and when its video began.
struct Segment {
  std::string video;
  std::vector<std::unique_ptr<AudioRecorder>> audios;
  std::unique_ptr<platform::ChildProcess> proc;
  // Estimated clock reading of the first video frame: right after the launch, plus 0.25 s.
  double v0 = 0;
  // What the watcher learns; shared with the watcher thread, which may outlive the recorder.
  std::shared_ptr<CaptureLog> capture = std::make_shared<CaptureLog>();
  // The recorder has told the capture to end ("q" or a kill): an end from now on is no loss.
  std::atomic<bool> stop_sent{false};

  std::optional<double> v0_real() const { return capture->v0_real(); }
  // The video's start on the recording clock: the first frame's own time stamp when ffmpeg
  // gave a wall-clock one, else v0_real once the watcher has seen a marker, else v0.
  double video_start() const { return capture->first_frame().value_or(v0_real().value_or(v0)); }
  // How much later than it happened the picture shows a change on average (the screen
  // grabber's own delay); 0 for a test source.
  double picture_delay = 0;
  // The moment whose sound belongs with the video's first frame: its start, less the
  // picture's delay. The sound is trimmed to begin there.
  double sound_start() const { return video_start() - picture_delay; }
  // The segment's sound encoded while it records; none without sound recorders. Last, so
  // that it ends before the sound recorders it reads from go.
  std::unique_ptr<LiveSound> live;
};

class Recorder {
 public:
  // Names the temporary folder (".yazilir_" + the local time as HHMMSS and microseconds,
  // inside out_dir); creates nothing and starts nothing.
  explicit Recorder(Area area, RecorderOptions options = {});
  // Ends what still runs and waits for it: a capture is killed, sound recorders are stopped;
  // their threads and the watchers have ended when it returns (each wait bounded), so none
  // of them outlives the recorder. After finish everything has ended already.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates the temporary folder and opens the first segment, then checks after 0.3 s that
  // ffmpeg still runs. Throws UserError "ffmpeg tapılmadı — proqramı yenidən quraşdırın."
  // (nothing created, state stays idle); "Qovluğa yazmaq olmur — başqa qovluq seçin." for a
  // folder that cannot be made or written in (no such drive, a file in the way, read-only, a
  // NUL in its name) and "Bu qovluğun adı ilə video hazırlamaq olmur — başqa qovluq seçin."
  // for one whose name the system or the join list cannot take (too long a path or name, a
  // line break on Windows), both before anything runs (idle); the launch_failure_text
  // (runner.h) of a launch that failed, or "Yazı başlamadı. " + the reason (both after
  // aborting: stopped, folder removed).
  void start();
  // rec → closes the running segment → paused; nothing in any other state.
  void pause();
  // paused → opens a new segment → rec, then checks after 0.3 s that ffmpeg still runs;
  // nothing in any other state. Throws UserError with the launch_failure_text
  // when the launch fails, or "Yazı başlamadı. " + the reason when ffmpeg has ended at the
  // check; either way it stays paused with the earlier segments as they were.
  void resume();
  // Closes the running segment when rec; then stopped in every state.
  void stop();
  // Kills every capture and stops every sound recorder, waiting for them (bounded) so that no
  // file in the temporary folder is still open; stopped; removes the temporary folder,
  // ignoring failures.
  void abort();
  // Closes the recording (stop) and turns its segments into one MP4 in out_dir, named from
  // the prefix and the time finishing began; gives its path. Segments closed by a pause have
  // had their parts made meanwhile, so this mostly waits for the last one and a join by copy.
  // progress receives "Hazırlanır… (i/n)" per segment. Problems that cost sound or a segment
  // become warnings in errors. Throws UserError "Video yaranmadı. " + the last warning, or
  // "Hissələr birləşdirilmədi: " + ffmpeg's text; when anything was recorded, the temporary
  // folder stays with it and the text ends with a line naming the folder. Other failures (the
  // output folder, moving the part, the join list) pass through and leave the folder in place.
  // Once the video is in its place, the folder is marked finished (recording_folder.h) and
  // `made` is told the video's path; only then is the folder removed (a long recording's sound
  // files take a moment the user need not wait for). Nothing is thrown after `made`.
  std::string finish(std::function<void(const std::string&)> progress = {},
                     std::function<void(const std::string& video)> made = {});
  // The finished video's length in seconds, known once finish has returned; 0 before.
  double video_duration() const;
  // Once finish has made the video: why the video written while recording (live_join.h) was
  // not the one kept and the parts were joined after the stop; nothing when it was.
  std::optional<std::string> live_join_refusal() const;

  // Seconds of video recorded so far, paused time left out: each closed segment as long as
  // ffmpeg says its video is (else from its video start to the moment ffmpeg took the "q"),
  // plus the running one from its video start up to now (standing still from the moment it is
  // told to stop), but never more than ffmpeg's latest progress line says it has taken (none
  // before the first): ffmpeg writes one about every half second.
  double elapsed() const;
  RecorderState state() const;
  // While recording: when the running segment's capture has ended by itself (ffmpeg crashed
  // or was killed, the recorded window went away), the warning that says so with ffmpeg's
  // last error line; none while it runs or once the recorder told it to end. elapsed stands
  // still from the moment the capture ended.
  std::optional<std::string> capture_lost() const;
  // Warnings for the user, in the order they arose.
  std::vector<std::string> errors() const;

  const Area& area() const { return area_; }
  const RecorderOptions& options() const { return options_; }
  const std::string& ff() const { return ff_; }
  const std::string& out_dir() const { return out_dir_; }
  // The temporary folder's path.
  const std::string& tmp() const { return tmp_; }
  // The segments opened so far, in order.
  std::vector<std::shared_ptr<Segment>> segments() const;

  // Internal steps, public for tests.
  // Opens the next segment: sound recorders first, then the capture. Throws UserError
  // launch_failure_text (the new sound recorders asked to stop, no
  // segment added), or, for a window the X server does not know, "Yazı başlamadı. " + the
  // window message.
  void start_segment();
  // Closes a segment: "q" to ffmpeg (killed after 15 s), the sound recorders stopped and
  // joined (5 s each) with their errors added to errors, its time added to the recorded time.
  // Waits up to 2 s more for the watcher to read the end of ffmpeg's output. A capture that
  // had ended by itself adds the capture_lost warning. ffmpeg's standard input is closed.
  void stop_segment(Segment& segment);

 private:
  using State = RecorderState;

  State current_state() const;
  void set_state(State state);
  void add_error(std::string text);
  std::shared_ptr<Segment> last_segment() const;
  // The capture command of a segment; finds the window to record on X11 first.
  Args segment_command(const std::string& video) const;
  void stop_sound(const Segment& segment) const;
  // After a launch: "Yazı başlamadı. " + the reason when ffmpeg has ended within the start
  // check (0.3 s, then 0.2 s more for its output); none while it runs.
  std::optional<std::string> start_check_failure(const Segment& segment) const;
  // Takes back a segment whose capture ended at the start check of a resume: its sound
  // recorders are stopped, it leaves the list and its files are removed.
  void drop_last_segment();
  std::unique_ptr<AudioRecorder> sound_recorder(const std::string& kind,
                                                const std::string& path) const;
  std::vector<AudioPart> audio_parts(const Segment& segment) const;
  // Begins encoding the sound of the segment just launched, numbered `number`.
  void start_live_sound(Segment& segment, std::size_t number);
  // The live sound of segment `number` (from 1), when it has one.
  LiveSound* live_sound(std::size_t number) const;
  PartInputs part_inputs(std::size_t number, const Segment& segment) const;
  // start's first step: refuses a folder the recording's files cannot be named or written
  // in, else creates the temporary folder.
  void make_temp_folder() const;
  // Whether any segment file holds something recorded.
  bool anything_recorded() const;
  // The failure text of a finish that keeps the temporary folder, naming it.
  std::string kept_text(const std::string& text) const;
  // Removes the temporary folder and gives up the claim on it.
  void remove_tmp();
  // Keeps the last segment's sound trims in the folder, for a recording cut short.
  void keep_last_sound_places() const;

  const Area area_;
  const RecorderOptions options_;
  const std::string ff_;
  const std::string out_dir_;
  const std::string tmp_;
  // The recording's claim on its temporary folder, from the start until the folder goes (or
  // the recorder does): a folder held so is no abandoned one to take over.
  std::optional<platform::FolderLock> tmp_lock_;

  mutable std::mutex mutex_;
  State state_ = State::idle;
  std::optional<double> t_started_;   // when the running segment was opened
  std::optional<double> t_stopping_;  // when the running segment was told to stop
  double elapsed_before_ = 0.0;       // recorded seconds of the closed segments
  std::vector<std::shared_ptr<Segment>> segments_;
  std::vector<std::string> errors_;
  // Sound recorders of segments whose capture could not be launched.
  std::vector<std::unique_ptr<AudioRecorder>> abandoned_sound_;
  double video_duration_ = 0.0;
  std::optional<std::string> live_join_refusal_;
  // Makes the parts of segments closed by a pause while the next one records.
  std::unique_ptr<PartQueue> parts_;
  // Writes the final video while recording; none when it could not begin. Read and reset
  // only by the recorder's own operations, which do not overlap, and by the part queue's
  // thread, which has ended before it is reset.
  std::unique_ptr<LiveJoin> live_join_;
};

// The plain-language reason for a start that failed, from the tail of ffmpeg's error output
// (any letter case): the window is gone, the area is wrong, or the folder cannot be written;
// empty text when none of these shows.
std::string human_error(const std::string& log);

// Internal step of the constructor: ".yazilir_" + HHMMSS + six digits of microseconds.
std::string temp_folder_name(const platform::LocalTime& time);

}  // namespace ravik_core
