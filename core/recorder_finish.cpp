// Finishing a recording: each segment's part (picture and sound, see parts.h), most of them
// made while the recording went on, then the parts joined by stream copy (or the only one
// moved) into the final MP4.
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/media_files.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/recording_folder.h"
#include "core/runner.h"
#include "core/text.h"
#include "core/wav_file.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

namespace fs = std::filesystem;

const std::string NO_VIDEO = "Video yaranmadı. ";
const std::string NOT_JOINED = "Hissələr birləşdirilmədi: ";
const std::string NOT_WRITTEN_WHILE_RECORDING = "none was written while recording";
const std::string KEPT = "Yazılan hissələr bu qovluqda saxlanılıb: ";

// The file's size, or nothing when it does not exist (or cannot be looked at).
std::optional<std::uintmax_t> file_size(const std::string& path) {
  std::optional<FileStamp> stamp = stamp_of(path);
  if (!stamp) return std::nullopt;
  return stamp->size;
}

std::string progress_text(std::size_t i, std::size_t n) {
  return "Hazırlanır… (" + std::to_string(i) + "/" + std::to_string(n) + ")";
}

}  // namespace

// The sound files that take part in a segment, each trimmed to start with the video: only
// recorders whose stream opened and whose file holds more than its header.
std::vector<AudioPart> Recorder::audio_parts(const Segment& segment) const {
  std::vector<AudioPart> parts;
  const double video_start = segment.sound_start();
  for (const auto& audio : segment.audios) {
    std::optional<double> t0 = audio->t0();
    std::optional<std::uintmax_t> size = file_size(audio->path());
    if (t0 && size && *size > WavFile::HEADER_BYTES)
      parts.push_back({audio->path(), video_start - *t0});
  }
  return parts;
}

PartInputs Recorder::part_inputs(std::size_t number, const Segment& segment) const {
  // Every part gets sound when a source is switched on, silence where it has none, so that a
  // part without sound does not leave the whole video without it.
  return PartInputs{number, segment.video, audio_parts(segment),
                    options_.sys_audio || options_.mic};
}

bool Recorder::anything_recorded() const {
  for (const auto& segment : segments()) {
    if (file_size(segment->video).value_or(0) > 0) return true;
    for (const auto& audio : segment->audios) {
      if (file_size(audio->path()).value_or(0) > WavFile::HEADER_BYTES) return true;
    }
  }
  return false;
}

std::string Recorder::kept_text(const std::string& text) const {
  // "Video yaranmadı. " without a reason must not end its line with a blank.
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string::npos ? 0 : end + 1) + "\n" + KEPT + tmp_;
}

std::string Recorder::finish(std::function<void(const std::string&)> progress,
                             std::function<void(const std::string& video)> made) {
  if (current_state() != State::stopped) stop();
  const std::string final_path = new_video_path(out_dir_, options_.prefix);

  std::vector<Part> parts;
  Timeline timeline;
  const std::vector<std::shared_ptr<Segment>> all = segments();
  for (std::size_t i = 1; i <= all.size(); ++i) {
    if (progress) progress(progress_text(i, all.size()));
    PartInputs inputs = part_inputs(i, *all[i - 1]);
    inputs.last = i == all.size();
    // Made while recording, unless a file or an earlier part has changed since.
    std::optional<Part> part = parts_->take(part_key(inputs, timeline));
    if (!part) part = make_part(ff_, tmp_, inputs, timeline, all[i - 1]->live.get());
    for (std::string& warning : part->warnings) add_error(std::move(warning));
    timeline = part->after;
    if (part->made) parts.push_back(std::move(*part));
  }
  parts_->stop();

  if (parts.empty()) {
    std::vector<std::string> warnings = errors();
    const std::string text = NO_VIDEO + (warnings.empty() ? "" : warnings.back());
    // Recorded sound or a video ffmpeg could not read is still the user's: it stays.
    if (anything_recorded()) throw UserError(kept_text(text));
    remove_tmp();
    throw UserError(text);
  }
  // Every way of making the video writes it inside the folder; deliver_video alone moves it
  // to its name (recording_folder.h).
  const std::string made_path = made_video_path(tmp_);
  const std::optional<std::string> refusal =
      live_join_ ? live_join_->complete(parts, made_path) : NOT_WRITTEN_WHILE_RECORDING;
  {
    std::lock_guard lock(mutex_);
    live_join_refusal_ = refusal;
  }
  if (refusal) {
    if (std::optional<std::string> failure = join_parts(ff_, tmp_, parts, made_path))
      throw UserError(kept_text(NOT_JOINED + *failure));
  }
  if (!is_whole_video(made_path)) throw UserError(kept_text(NO_VIDEO));
  if (std::optional<std::string> failure = deliver_video(tmp_, made_path, final_path))
    throw UserError(kept_text(NO_VIDEO + *failure));
  {
    std::lock_guard lock(mutex_);
    video_duration_ = static_cast<double>(timeline.video) / SOUND_RATE;
  }
  if (made) made(final_path);
  // The recording's files are its only other copy until the video is on the disk.
  settle_video(final_path);
  remove_tmp();
  return final_path;
}

std::optional<std::string> Recorder::live_join_refusal() const {
  std::lock_guard lock(mutex_);
  return live_join_refusal_;
}

double Recorder::video_duration() const {
  std::lock_guard lock(mutex_);
  return video_duration_;
}

}  // namespace ravik_core
