// Finishing a recording: each segment's video muxed with its sound into a part, the parts
// joined (or the only one moved) into the final MP4.
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/paths.h"
#include "core/recorder.h"
#include "core/runner.h"
#include "core/text.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

namespace fs = std::filesystem;

constexpr double RUN_TIMEOUT_S = 600;
// A segment video smaller than this holds no frame worth keeping.
constexpr std::uintmax_t MIN_VIDEO_BYTES = 1000;
constexpr std::uintmax_t WAV_HEADER_BYTES = 44;
constexpr std::size_t SOUND_WARNING_CHARS = 200;
constexpr std::size_t FAILURE_CHARS = 300;

const std::string NO_SOUND = "Səs birləşdirilmədi: ";
const std::string NO_VIDEO = "Video yaranmadı. ";
const std::string NOT_JOINED = "Hissələr birləşdirilmədi: ";

// The file's size, or nothing when it does not exist (or cannot be looked at).
std::optional<std::uintmax_t> file_size(const std::string& path) {
  std::error_code ec;
  fs::path p = platform::to_path(path);
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::uintmax_t size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return size;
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
    if (t0 && size && *size > WAV_HEADER_BYTES) parts.push_back({audio->path(), video_start - *t0});
  }
  return parts;
}

std::string Recorder::finish(std::function<void(const std::string&)> progress) {
  if (current_state() != State::stopped) stop();
  const std::string final_path = new_video_path(out_dir_, options_.prefix);

  std::vector<std::string> parts;
  const std::vector<std::shared_ptr<Segment>> all = segments();
  for (std::size_t i = 1; i <= all.size(); ++i) {
    const Segment& segment = *all[i - 1];
    if (progress) progress(progress_text(i, all.size()));
    std::optional<std::uintmax_t> video_size = file_size(segment.video);
    if (!video_size || *video_size < MIN_VIDEO_BYTES) continue;

    std::vector<AudioPart> audios = audio_parts(segment);
    const std::string part = platform::from_path(
        platform::to_path(tmp_) / platform::to_path("p" + std::to_string(i) + ".mp4"));
    CommandResult result = run(mux_cmd(ff_, segment.video, audios, part), RUN_TIMEOUT_S);
    if (!result.ok && !audios.empty()) {
      add_error(NO_SOUND + last_chars(result.error, SOUND_WARNING_CHARS));
      result = run(mux_cmd(ff_, segment.video, {}, part), RUN_TIMEOUT_S);
    }
    if (result.ok) {
      parts.push_back(part);
    } else {
      add_error(last_chars(result.error, FAILURE_CHARS));
    }
  }

  if (parts.empty()) {
    remove_tmp();
    std::vector<std::string> warnings = errors();
    throw UserError(NO_VIDEO + (warnings.empty() ? "" : warnings.back()));
  }
  if (parts.size() == 1) {
    fs::rename(platform::to_path(parts.front()), platform::to_path(final_path));
  } else {
    const std::string list = platform::from_path(platform::to_path(tmp_) / "list.txt");
    CommandResult joined = run(concat_cmd(ff_, parts, final_path, list), RUN_TIMEOUT_S);
    if (!joined.ok) {
      remove_tmp();
      throw UserError(NOT_JOINED + last_chars(joined.error, FAILURE_CHARS));
    }
  }
  remove_tmp();
  return final_path;
}

}  // namespace ravik_core
