#include "core/parts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/error.h"
#include "core/ffmpeg_failure.h"
#include "core/live_sound.h"
#include "core/media_files.h"
#include "core/mp4_join.h"
#include "core/runner.h"
#include "core/text.h"
#include "core/wav_file.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

constexpr double RUN_TIMEOUT_S = 600;
// A segment video smaller than this holds no frame worth keeping.
constexpr std::uintmax_t MIN_VIDEO_BYTES = 1000;
constexpr std::size_t SOUND_WARNING_CHARS = 200;
constexpr std::size_t FAILURE_CHARS = 300;

const std::string NO_SOUND = "Səs birləşdirilmədi: ";

void remove_file(const std::string& path) {
  platform::delete_file(path);  // nothing there is what it is for
}

// The part's picture length in samples, as the join's reader will count it: the movie
// header's length; ffmpeg's own reading of the file where that cannot be read.
std::int64_t video_samples(const std::string& ff, const std::string& part) {
  if (std::optional<Mp4Length> length = mp4_length(part)) {
    return static_cast<std::int64_t>(
        std::llround(static_cast<double>(length->units) * SOUND_RATE / length->per_second));
  }
  return std::llround(probe_duration(ff, part) * SOUND_RATE);
}

// How far past the picture's start the sound files reach, in samples (0 when they do not).
std::int64_t sound_reach(const std::vector<AudioPart>& audios) {
  std::int64_t reach = 0;
  for (const AudioPart& audio : audios) {
    const platform::FileInfo info = platform::file_info(audio.wav);
    if (info.kind != platform::FileKind::file || info.size <= WavFile::HEADER_BYTES) continue;
    const auto frames = static_cast<std::int64_t>((info.size - WavFile::HEADER_BYTES) / 4);
    reach = std::max<std::int64_t>(reach, frames - std::llround(audio.trim_s * SOUND_RATE));
  }
  return reach;
}

bool same_audios(const std::vector<AudioPart>& a, const std::vector<AudioPart>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].wav != b[i].wav || a[i].trim_s != b[i].trim_s) return false;
  }
  return true;
}

// The parts' pictures for ffmpeg's concat join. It reads every file in the time units of the
// first, so a Matroska segment (milliseconds) after an MP4 part would land at the wrong time:
// when the forms are mixed, the segments kept as recorded are copied into MP4 parts first.
std::optional<std::string> pictures_in_one_form(const std::string& ff, const std::string& tmp,
                                                const std::vector<Part>& parts,
                                                std::vector<std::string>& videos) {
  const bool mixed =
      std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.as_recorded; }) &&
      std::any_of(parts.begin(), parts.end(), [](const Part& p) { return !p.as_recorded; });
  for (const Part& part : parts) {
    if (!mixed || !part.as_recorded) {
      videos.push_back(part.video);
      continue;
    }
    const std::string copy = platform::path_in(tmp, "p" + std::to_string(part.number) + ".mp4");
    CommandResult copied = run(mux_cmd(ff, part.video, {}, copy), RUN_TIMEOUT_S);
    if (!copied.ok) return last_chars(failure_reason(copied.error), FAILURE_CHARS);
    videos.push_back(copy);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::string& path) {
  const platform::FileInfo info = platform::file_info(path);
  if (info.kind != platform::FileKind::file) return std::nullopt;
  return FileStamp{info.size, info.changed};
}

PartKey part_key(const PartInputs& inputs, Timeline before) {
  PartKey key{inputs, {stamp_of(inputs.video)}, before};
  for (const AudioPart& audio : inputs.audios) key.files.push_back(stamp_of(audio.wav));
  return key;
}

bool same_part(const PartKey& a, const PartKey& b) {
  return a.inputs.number == b.inputs.number && a.inputs.video == b.inputs.video &&
         a.inputs.with_sound == b.inputs.with_sound &&
         same_audios(a.inputs.audios, b.inputs.audios) && a.files == b.files &&
         a.before == b.before;
}

SoundPlan plan_sound(Timeline before, std::int64_t video_end) {
  // The part's first AAC frame decodes to silence, so its sound files' sample at the picture's
  // start must come one frame in; what the sound before ran over the picture is skipped too.
  SoundPlan plan;
  plan.skip = before.sound + AAC_FRAME - before.video;
  const double frames_to_end = static_cast<double>(video_end - before.sound) / AAC_FRAME;
  const std::int64_t frames = std::max<std::int64_t>(0, std::llround(frames_to_end));
  // The encoder adds its one frame of delay and nothing more for a length of whole frames.
  plan.length = std::max<std::int64_t>(0, (frames - 1) * AAC_FRAME);
  return plan;
}

Part make_part(const std::string& ff, const std::string& tmp, const PartInputs& inputs,
               Timeline before) {
  return make_part(ff, tmp, inputs, before, nullptr);
}

namespace {

// Ends a segment's live sound when its part is done. A part that never asks for the sound (a
// picture too short or not copied, sound with no room) would otherwise leave its encoder
// waiting for the rest of a sound that never comes, with its pipe and the segment's sound files
// open, until the recording ends: on a loaded machine, where such parts are common, one
// encoder more every few pauses.
class LiveSoundEnd {
 public:
  explicit LiveSoundEnd(LiveSound* live) : live_(live) {}
  ~LiveSoundEnd() {
    if (!live_) return;
    try {
      live_->cancel();
    } catch (...) {
      // A thread the system cannot join any more is left to the recorder's own end.
    }
  }
  LiveSoundEnd(const LiveSoundEnd&) = delete;
  LiveSoundEnd& operator=(const LiveSoundEnd&) = delete;

 private:
  LiveSound* live_;
};

}  // namespace

Part make_part(const std::string& ff, const std::string& tmp, const PartInputs& inputs,
               Timeline before, LiveSound* live) {
  const LiveSoundEnd live_end(live);
  const std::string number = std::to_string(inputs.number);
  Part part;
  part.number = inputs.number;
  part.recorded = inputs.video;
  part.before = before;
  part.after = before;
  const std::string video_part = platform::path_in(tmp, "p" + number + ".mp4");
  const std::string sound_part = platform::path_in(tmp, "a" + number + ".aac");
  // Whatever an earlier try left must not pass for this one's.
  remove_file(video_part);
  remove_file(sound_part);

  std::optional<FileStamp> video = stamp_of(inputs.video);
  if (!video || video->size < MIN_VIDEO_BYTES) return part;
  // The last part's picture is joined as it was recorded, when its sound came while recording
  // too: nothing of the recording is then copied twice after the stop. ffmpeg writes the
  // length into the file when it closes it; a file without it goes the usual way.
  const std::optional<double> recorded_s =
      inputs.last && live ? mkv_duration_s(inputs.video) : std::nullopt;
  if (recorded_s) {
    part.video = inputs.video;
    part.as_recorded = true;
    part.after.video = before.video + std::llround(*recorded_s * SOUND_RATE);
  } else {
    CommandResult copied = run(mux_cmd(ff, inputs.video, {}, video_part), RUN_TIMEOUT_S);
    if (!copied.ok) {
      part.warnings.push_back(last_chars(failure_reason(copied.error), FAILURE_CHARS));
      return part;
    }
    part.video = video_part;
    part.after.video = before.video + video_samples(ff, video_part);
  }
  part.made = true;
  if (inputs.hold_picture) {
    part.after.video = std::max(part.after.video, before.video + sound_reach(inputs.audios));
  }
  if (!inputs.with_sound) return part;

  const SoundPlan plan = plan_sound(before, part.after.video);
  if (plan.length == 0) return part;
  if (live && !inputs.audios.empty()) {
    std::optional<std::int64_t> frames = live->finish(inputs.audios, before, plan);
    // Left where it is: the video written while recording reads it there (live_join.h).
    if (frames) {
      part.sound = live->path();
      part.real_sound = true;
      part.after.sound = before.sound + *frames * AAC_FRAME;
      return part;
    }
  }
  CommandResult sound =
      run(part_sound_cmd(ff, inputs.audios, plan.skip, plan.length, sound_part), RUN_TIMEOUT_S);
  part.real_sound = sound.ok && !inputs.audios.empty();
  if (!sound.ok) {
    part.warnings.push_back(NO_SOUND +
                            last_chars(failure_reason(sound.error), SOUND_WARNING_CHARS));
    if (!inputs.audios.empty())
      sound = run(part_sound_cmd(ff, {}, plan.skip, plan.length, sound_part), RUN_TIMEOUT_S);
  }
  std::optional<std::int64_t> frames = sound.ok ? adts_frames(sound_part) : std::nullopt;
  if (frames) {
    part.sound = sound_part;
    part.after.sound = before.sound + *frames * AAC_FRAME;
  } else {
    part.real_sound = false;
  }
  return part;
}

std::optional<std::string> join_parts(const std::string& ff, const std::string& tmp,
                                      const std::vector<Part>& parts,
                                      const std::string& final_path) {
  const bool with_sound =
      std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.real_sound; });
  if (parts.size() == 1 && !with_sound && !parts.front().as_recorded) {
    std::string failure = platform::move_file(parts.front().video, final_path);
    if (!failure.empty()) throw UserError(write_failure(failure));
    return std::nullopt;
  }
  if (!join_in_process(parts, final_path)) return std::nullopt;
  return join_by_ffmpeg(ff, tmp, parts, final_path);
}

std::optional<std::string> join_by_ffmpeg(const std::string& ff, const std::string& tmp,
                                          const std::vector<Part>& parts,
                                          const std::string& final_path) {
  const bool with_sound =
      std::any_of(parts.begin(), parts.end(), [](const Part& p) { return p.real_sound; });
  std::vector<std::string> videos;
  if (std::optional<std::string> failure = pictures_in_one_form(ff, tmp, parts, videos))
    return failure;
  std::string sound;
  if (with_sound && parts.size() == 1) {
    sound = parts.front().sound;
  } else if (with_sound) {
    // ADTS frames follow one another: the parts' sound files end to end are one AAC stream.
    sound = platform::path_in(tmp, "sound.aac");
    remove_file(sound);
  }
  for (const Part& part : parts) {
    if (with_sound && parts.size() > 1 && !part.sound.empty()) append_file(part.sound, sound);
  }
  Command cmd = join_cmd(ff, videos, sound, final_path, platform::path_in(tmp, "list.txt"));
  CommandResult joined = run(cmd.args, RUN_TIMEOUT_S, cmd.working_dir);
  if (joined.ok) return std::nullopt;
  return last_chars(failure_reason(joined.error), FAILURE_CHARS);
}

PartQueue::PartQueue(Maker make) : make_(std::move(make)) {}

PartQueue::~PartQueue() {
  stop();
}

void PartQueue::add(PartInputs inputs) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  queued_.push_back(std::move(inputs));
  if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  changed_.notify_all();
}

std::optional<Part> PartQueue::take(const PartKey& key) {
  std::unique_lock lock(mutex_);
  const std::size_t number = key.inputs.number;
  changed_.wait(lock, [&] {
    bool queued = std::any_of(queued_.begin(), queued_.end(),
                              [&](const PartInputs& q) { return q.number == number; });
    return !queued && making_ != number;
  });
  auto found = made_.find(number);
  if (found == made_.end() || !same_part(found->second.first, key)) return std::nullopt;
  return found->second.second;
}

void PartQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_.clear();
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

std::optional<Timeline> PartQueue::after(std::size_t number) {
  if (number == 0) return Timeline{};
  std::lock_guard lock(mutex_);
  auto found = made_.find(number);
  if (found == made_.end() || found->second.first.before.video < 0) return std::nullopt;
  return found->second.second.after;
}

void PartQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    PartInputs inputs = std::move(queued_.front());
    queued_.erase(queued_.begin());
    making_ = inputs.number;
    const Timeline before = last_;
    lock.unlock();
    // The key is taken before the files are read: a later change shows as a different key.
    PartKey key = part_key(inputs, before);
    Part part;
    try {
      part = make_(inputs, before);
    } catch (...) {
      // Finishing makes this part again itself.
      part = Part{};
      part.after = before;
      key.before.video = -1;
    }
    // A picture that could not be copied now is tried again by finishing: a passing fault
    // (no process to spare on a loaded machine, a scanner holding the closed file) must not
    // cost a segment whose file is sound.
    if (!part.made) key.before.video = -1;
    lock.lock();
    last_ = part.after;
    made_.insert_or_assign(inputs.number, std::make_pair(std::move(key), std::move(part)));
    making_.reset();
    changed_.notify_all();
  }
}

}  // namespace ravik_core
