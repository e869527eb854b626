#include "core/recovery.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <map>
#include <string_view>

#include "core/commands.h"
#include "core/error.h"
#include "core/growing_journal.h"
#include "core/growing_mp4.h"
#include "core/h264_segment.h"
#include "core/media_files.h"
#include "core/mp4_writer.h"
#include "core/parts.h"
#include "core/paths.h"
#include "core/recording_folder.h"
#include "core/wav_file.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

const std::string NO_VIDEO = "Video yaranmadı. ";
const std::string NOT_JOINED = "Hissələr birləşdirilmədi: ";

// A segment video smaller than this holds no frame (finishing skips it too).
constexpr std::uintmax_t MIN_VIDEO_BYTES = 1000;
// How much earlier than the first video frame a segment's sound began, where the recorder kept
// no measure of it: its sound recorders start right before ffmpeg is launched, and its own
// estimate of the first frame is the launch plus this.
constexpr double SOUND_LEAD_S = 0.25;

std::uintmax_t size_of(const std::string& path) {
  const platform::FileInfo info = platform::file_info(path);
  return info.kind == platform::FileKind::file ? info.size : 0;
}

bool has_extension(const std::string& name, std::string_view extension) {
  return name.ends_with(extension);
}

// One segment as its files show it.
struct FoundSegment {
  std::string video;
  std::vector<std::string> sounds;  // the computer's sound first, then the microphone's
};

// The number of a segment video's name "v<i>.mkv"; nothing for any other name.
std::optional<int> segment_number(const std::string& name) {
  if (name.size() < 6 || name.front() != 'v' || !name.ends_with(".mkv")) return std::nullopt;
  const std::string digits = name.substr(1, name.size() - 5);
  if (digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(digits);
}

// The folder's segments by number: each "v<i>.mkv" with the sound files "s<i>.wav" and
// "m<i>.wav" beside it that hold more than their header.
std::map<int, FoundSegment> segments_in(const std::string& folder) {
  std::map<int, FoundSegment> found;
  for (const std::string& name : platform::folder_entries(folder)) {
    if (std::optional<int> number = segment_number(name))
      found[*number].video = platform::path_in(folder, name);
  }
  for (auto& [number, segment] : found) {
    for (const char* kind : {"s", "m"}) {
      std::string sound = platform::path_in(folder, kind + std::to_string(number) + ".wav");
      if (size_of(sound) > WavFile::HEADER_BYTES) segment.sounds.push_back(sound);
    }
  }
  return found;
}

// Whether a sound source was switched on for the recording: then every part gets sound,
// silence where a segment has none, as finishing does.
bool had_sound(const std::string& folder) {
  const std::vector<std::string> names = platform::folder_entries(folder);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return has_extension(name, ".wav"); });
}

bool growing_video_holds_pictures(const std::string& folder);

bool anything_playable(const std::string& folder) {
  if (growing_video_holds_pictures(folder)) return true;
  for (const std::string& name : platform::folder_entries(folder)) {
    const std::uintmax_t size = size_of(platform::path_in(folder, name));
    if ((has_extension(name, ".mkv") && size >= MIN_VIDEO_BYTES) ||
        (has_extension(name, ".wav") && size > WavFile::HEADER_BYTES))
      return true;
  }
  return false;
}

// The local time of the folder's oldest media file (the lock file and marks left out: a
// program that took the folder over may have made them), or of the folder itself.
platform::LocalTime earliest_file_time(const std::string& folder) {
  std::int64_t earliest = platform::file_info(folder).changed_s;
  for (const std::string& name : platform::folder_entries(folder)) {
    if (!has_extension(name, ".mkv") && !has_extension(name, ".wav")) continue;
    const platform::FileInfo info = platform::file_info(platform::path_in(folder, name));
    if (info.kind == platform::FileKind::file) earliest = std::min(earliest, info.changed_s);
  }
  return platform::local_time_at(earliest);
}

bool write_mark(const std::string& folder) {
  return put_mark(folder, REPORTED_MARK,
                  "Bu yazıdan video hazırlanmadı; istifadəçiyə bildirilib.\n");
}

// Turns the segments into the video, in the folder (made_video_path); the failure text when
// no video comes of them. The last part's picture is held as long as its sound goes on: a
// capture killed early may have written less of its picture than the sound recorders of
// their sound.
std::optional<std::string> video_from_segments(const std::string& folder, const std::string& ff) {
  const std::string& tmp = folder;
  const bool with_sound = had_sound(folder);
  std::vector<Part> parts;
  std::vector<std::string> warnings;
  Timeline timeline;
  const std::map<int, FoundSegment> found = segments_in(folder);
  for (const auto& [number, segment] : found) {
    PartInputs inputs{static_cast<std::size_t>(number), segment.video, {}, with_sound};
    inputs.last = number == found.rbegin()->first;
    inputs.hold_picture = inputs.last;
    const std::map<std::string, double> places =
        kept_sound_places(folder, static_cast<std::size_t>(number));
    for (const std::string& wav : segment.sounds) {
      repair_wav_sizes(wav);
      const auto kept = places.find(platform::from_path(platform::to_path(wav).filename()));
      inputs.audios.push_back(AudioPart{wav, kept != places.end() ? kept->second : SOUND_LEAD_S});
    }
    Part part = make_part(ff, tmp, inputs, timeline);
    warnings.insert(warnings.end(), part.warnings.begin(), part.warnings.end());
    timeline = part.after;
    if (part.made) parts.push_back(std::move(part));
  }
  if (parts.empty()) return NO_VIDEO + (warnings.empty() ? "" : warnings.back());
  const std::string made = made_video_path(folder);
  if (std::optional<std::string> failure = join_parts(ff, tmp, parts, made))
    return NOT_JOINED + *failure;
  // A join of segments that held no frame gives a file without a picture: no video.
  if (!is_whole_video(made)) return NO_VIDEO + (warnings.empty() ? "" : warnings.back());
  return std::nullopt;
}

// The pictures the segments' files hold whole, as the video written while recording read
// them.
std::size_t pictures_in_segments(const std::string& folder) {
  std::size_t pictures = 0;
  for (const auto& [number, segment] : segments_in(folder)) {
    SegmentScanner scanner(segment.video);
    try {
      scanner.read_on(false);
    } catch (const std::exception&) {
      // What was read before the fault counts.
    }
    pictures += scanner.picture().frames.size();
  }
  return pictures;
}

// The video written while recording (live_join.h), as far as its journal tells.
struct GrowingSource {
  Journal journal;
  std::uint64_t sample_bytes = 0;  // what its file holds after the room
  std::size_t pictures = 0;
};

std::optional<GrowingSource> growing_source(const std::string& folder) {
  std::optional<Journal> journal = read_journal(platform::path_in(folder, GROWING_JOURNAL));
  const std::uintmax_t size = size_of(platform::path_in(folder, GROWING_VIDEO));
  if (!journal) return std::nullopt;
  const std::uint64_t data_at = GrowingMp4::data_at(journal->room);
  if (size < data_at) return std::nullopt;
  GrowingSource source{std::move(*journal), size - data_at};
  source.pictures = journaled_pictures(source.journal, source.sample_bytes);
  return source;
}

bool growing_video_holds_pictures(const std::string& folder) {
  const std::optional<GrowingSource> source = growing_source(folder);
  return source && source->pictures > 0;
}

// Finishes the growing video of `source` where it lies (its samples stay where they are: only
// what follows the journaled ones is cut off, and the movie and the samples' size are
// written) and moves it to the folder's made video. False when no whole video came of it.
bool video_from_growing(const std::string& folder, const GrowingSource& source) {
  try {
    std::vector<Chunk> chunks;
    const std::vector<Track> tracks = journaled_tracks(source.journal, source.sample_bytes, chunks);
    std::uint64_t kept = 0;
    for (const Chunk& chunk : chunks) {
      std::uint64_t end = chunk.offset;
      const Track& track = tracks[chunk.track];
      for (std::size_t i = chunk.first; i < chunk.first + chunk.count; ++i)
        end += track.size_of(track.samples[i]);
      kept = std::max(kept, end);
    }
    const std::string growing = platform::path_in(folder, GROWING_VIDEO);
    GrowingMp4 file(growing, source.journal.room, kept);
    const bool wide = file.data_at() + kept > 0xFFFFFFFFu;
    file.finish(movie_box(tracks, chunks, file.data_at(), wide));
    const std::string made = made_video_path(folder);
    return platform::move_file(growing, made).empty() && is_whole_video(made);
  } catch (const std::exception&) {
    return false;
  }
}

// Whether the growing video was finished and moved to the folder's made video already (by
// the finish, or by an earlier recovery whose delivery failed): its journal goes only after.
bool growing_video_made(const std::string& folder) {
  const std::string journal = platform::path_in(folder, GROWING_JOURNAL);
  return platform::file_info(journal).kind == platform::FileKind::file &&
         platform::file_info(platform::path_in(folder, GROWING_VIDEO)).kind ==
             platform::FileKind::none &&
         is_whole_video(made_video_path(folder));
}

// Makes the video, in the folder (made_video_path), from whichever holds more picture: the
// segments, or the video written while recording, which a power loss may have spared more
// of. The failure text when neither gives a video.
std::optional<std::string> make_video(const std::string& folder, const std::string& ff) {
  if (growing_video_made(folder)) return std::nullopt;
  const std::optional<GrowingSource> growing = growing_source(folder);
  const std::size_t growing_pictures = growing ? growing->pictures : 0;
  if (growing_pictures > pictures_in_segments(folder) && video_from_growing(folder, *growing))
    return std::nullopt;
  std::optional<std::string> failure = video_from_segments(folder, ff);
  if (failure && growing_pictures > 0 && video_from_growing(folder, *growing)) return std::nullopt;
  return failure;
}

// The name the recording in `folder` gets in `out_dir`: from the prefix and the time it began.
std::string video_name_for(const std::string& folder, const std::string& out_dir,
                           const std::string& prefix) {
  const platform::LocalTime began = recording_start(
      platform::from_path(platform::to_path(folder).filename()), earliest_file_time(folder));
  return video_path_at(out_dir, prefix, began);
}

// A folder marked finished whose video may not have reached its place whole: a power loss
// can take a moved file's bytes, and a kill can come between the mark and the move. True when
// the folder is only to be removed now; false when its video is to be made again.
bool finish_marked(const std::string& folder, Recovered& result, const std::string& out_dir,
                   const std::string& prefix) {
  const std::string made = made_video_path(folder);
  const std::optional<std::string> named = finished_video(folder);
  if (named && is_whole_video(made)) {
    // Marked, not moved: the move is all that is left.
    const bool free = platform::file_info(*named).kind == platform::FileKind::none;
    const std::string target = free ? *named : video_name_for(folder, out_dir, prefix);
    if (!platform::move_to_free_name(made, target).empty()) return false;
    settle_video(target);
    result.kind = Recovered::Kind::video;
    result.video = target;
    return true;
  }
  // Moved (or a mark of a program that did not name its video): whole, or nothing left to
  // make it from.
  if (!named || is_whole_video(*named) || !anything_playable(folder)) {
    if (named) settle_video(*named);
    return true;
  }
  // The moved video did not reach the disk whole; the recording is still here, and the video
  // made again takes its name.
  platform::delete_file(*named);
  platform::delete_file(platform::path_in(folder, FINISHED_MARK));
  result.video = *named;
  return false;
}

}  // namespace

std::vector<std::string> recording_folders(const std::string& out_dir) {
  std::vector<std::string> found;
  for (const std::string& name : platform::folder_entries(out_dir)) {
    if (!name.starts_with(RECORDING_FOLDER_PREFIX)) continue;
    const std::string folder = platform::path_in(out_dir, name);
    if (platform::file_info(folder).kind == platform::FileKind::folder) found.push_back(folder);
  }
  std::sort(found.begin(), found.end());
  return found;
}

platform::LocalTime recording_start(const std::string& folder_name,
                                    const platform::LocalTime& earliest_file) {
  const std::string prefix = RECORDING_FOLDER_PREFIX;
  const std::string digits = folder_name.substr(std::min(prefix.size(), folder_name.size()));
  if (!folder_name.starts_with(prefix) || digits.size() != 12 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return earliest_file;
  platform::LocalTime start = earliest_file;
  start.hour = std::stoi(digits.substr(0, 2));
  start.minute = std::stoi(digits.substr(2, 2));
  start.second = std::stoi(digits.substr(4, 2));
  start.microsecond = std::stoi(digits.substr(6, 6));
  if (start.hour > 23 || start.minute > 59 || start.second > 60) return earliest_file;
  auto time_of_day = [](const platform::LocalTime& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second;
  };
  if (time_of_day(start) > time_of_day(earliest_file)) {
    using namespace std::chrono;
    const year_month_day day_before{sys_days{year{start.year} / start.month / start.day} - days{1}};
    start.year = static_cast<int>(day_before.year());
    start.month = static_cast<int>(static_cast<unsigned>(day_before.month()));
    start.day = static_cast<int>(static_cast<unsigned>(day_before.day()));
  }
  return start;
}

bool repair_wav_sizes(const std::string& path) {
  std::fstream file(platform::stream_path(path), std::ios::in | std::ios::out | std::ios::binary);
  char header[WavFile::HEADER_BYTES];
  if (!file.read(header, sizeof header)) return false;
  if (std::string(header, 4) != "RIFF" || std::string(header + 8, 4) != "WAVE" ||
      std::string(header + 36, 4) != "data")
    return false;
  const std::uintmax_t size = size_of(path);
  // A write cut short leaves part of a frame at the end: only whole frames count.
  const std::uint64_t data =
      std::min<std::uint64_t>((size - WavFile::HEADER_BYTES) / 4 * 4, WavFile::MAX_DATA_BYTES);
  auto put_le32 = [&](std::streamoff at, std::uint64_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    file.seekp(at);
    file.write(bytes, 4);
  };
  put_le32(4, 36 + data);
  put_le32(40, data);
  file.flush();
  return static_cast<bool>(file);
}

Recovered recover_folder(const std::string& folder, const std::string& out_dir,
                         const std::string& ff, const std::string& prefix,
                         std::optional<platform::FolderLock>& lock) {
  Recovered result;
  result.folder = folder;
  result.reported_before = has_mark(folder, REPORTED_MARK);
  if (has_mark(folder, FINISHED_MARK) && finish_marked(folder, result, out_dir, prefix)) {
    remove_recording_folder(folder, lock);
    return result;
  }
  if (!anything_playable(folder)) {
    remove_recording_folder(folder, lock);
    return result;
  }
  std::optional<std::string> failure;
  try {
    failure = make_video(folder, ff);
    if (!failure) {
      if (result.video.empty() ||
          platform::file_info(result.video).kind != platform::FileKind::none)
        result.video = video_name_for(folder, out_dir, prefix);
      failure = deliver_video(folder, made_video_path(folder), result.video);
      if (failure) failure = NO_VIDEO + *failure;
    }
  } catch (const std::exception& e) {
    failure = user_text(e);
  }
  if (failure) {
    result.kind = Recovered::Kind::failed;
    result.error = *failure;
    result.video.clear();
    // Tried again at every start, since most causes pass (a full disk, a file held open,
    // ffmpeg missing); the user is told once.
    if (!result.reported_before) write_mark(folder);
    return result;
  }
  result.kind = Recovered::Kind::video;
  settle_video(result.video);
  remove_recording_folder(folder, lock);
  return result;
}

std::vector<Recovered> recover_recordings(const std::string& out_dir, const std::string& ff,
                                          const std::string& prefix) {
  std::vector<Recovered> outcomes;
  for (const std::string& folder : recording_folders(out_dir)) {
    // Without ffmpeg only a finished folder can be dealt with; the rest waits for it.
    if (!has_mark(folder, FINISHED_MARK) && ff.empty()) continue;
    std::optional<platform::FolderLock> lock = platform::FolderLock::take(folder);
    if (!lock) continue;  // a recording runs in it, or it cannot be claimed: not ours
    const bool finished = has_mark(folder, FINISHED_MARK);
    Recovered outcome = recover_folder(folder, out_dir, ff, prefix, lock);
    // A finished folder only removed has no outcome: its video was made and shown.
    if (!finished || outcome.kind != Recovered::Kind::removed)
      outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace ravik_core
