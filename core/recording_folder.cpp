#include "core/recording_folder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/error.h"
#include "core/ffmpeg_failure.h"
#include "platform/files.h"
#include "platform/utf8_path.h"

using platform::from_path;

namespace ravik_core {
namespace {

// Files that were made from the recording and can be made from it again (see the table in
// the header).
bool can_be_made_again(const std::string& name) {
  return name.ends_with(".aac") || name == "list.txt" ||
         (name.ends_with(".mp4") && name != MADE_VIDEO);
}

// "y<number>.txt": one line a sound file, its name, a tab and its trim in seconds.
std::string places_file(const std::string& folder, std::size_t number) {
  return platform::path_in(folder, "y" + std::to_string(number) + ".txt");
}

}  // namespace

std::string made_video_path(const std::string& folder) {
  return platform::path_in(folder, MADE_VIDEO);
}

bool put_mark(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = platform::path_in(folder, name);
  {
    std::ofstream mark(platform::stream_path(path), std::ios::binary | std::ios::trunc);
    mark << text;
    mark.close();
    if (!mark) return false;
  }
  return platform::flush_to_disk(path).empty() && platform::flush_to_disk(folder).empty();
}

bool has_mark(const std::string& folder, const char* name) {
  return platform::file_info(platform::path_in(folder, name)).kind != platform::FileKind::none;
}

bool mark_finished(const std::string& folder, const std::string& final_path) {
  // The first line for whoever opens the folder; the second for recovery.
  return put_mark(folder, FINISHED_MARK,
                  "Bu yazının videosu hazırdır; qovluq yalnız silinir.\n" +
                      platform::from_path(platform::to_path(final_path).filename()) + "\n");
}

std::optional<std::string> finished_video(const std::string& folder) {
  std::ifstream mark(platform::stream_path(platform::path_in(folder, FINISHED_MARK)),
                     std::ios::binary);
  std::string line;
  std::string name;
  if (!std::getline(mark, line) || !std::getline(mark, name) || mark.eof()) return std::nullopt;
  // Only a plain name in the folder's parent: the mark is a file anybody could have written.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(platform::windows_paths() ? "/\\:" : "/") != std::string::npos)
    return std::nullopt;
  return from_path(platform::to_path(folder).parent_path() / platform::to_path(name));
}

std::optional<std::string> deliver_video(const std::string& folder, const std::string& made,
                                         const std::string& final_path) {
  if (!mark_finished(folder, final_path)) {
    // A disk the video has just filled may have no room left for the mark: what can be made
    // again from the recording goes first.
    for (const std::string& name : platform::folder_entries(folder)) {
      if (can_be_made_again(name)) platform::delete_file(platform::path_in(folder, name));
    }
    if (!mark_finished(folder, final_path)) {
      // A mark cut short must not pass for one; without it the folder is finished again.
      platform::delete_file(platform::path_in(folder, FINISHED_MARK));
      // A small file in a folder of the program's own: a full disk is all that refuses it.
      return std::string(DISK_FULL);
    }
  }
  std::string failure = platform::move_to_free_name(made, final_path);
  if (failure.empty()) return std::nullopt;
  // Not delivered: the folder is to be finished again, not only removed.
  platform::delete_file(platform::path_in(folder, FINISHED_MARK));
  return write_failure(failure);
}

void settle_video(const std::string& final_path) {
  platform::flush_to_disk(final_path);
  platform::flush_to_disk(from_path(platform::to_path(final_path).parent_path()));
}

void remove_recording_folder(const std::string& folder, std::optional<platform::FolderLock>& lock) {
  const auto kept = [](const std::string& name) {
    return name == platform::FOLDER_LOCK_FILE || name == FINISHED_MARK;
  };
  for (const std::string& name : platform::folder_entries(folder)) {
    if (!kept(name)) platform::remove_tree(platform::path_in(folder, name));
  }
  const std::vector<std::string> left = platform::folder_entries(folder);
  const bool emptied = std::all_of(left.begin(), left.end(), kept);
  if (emptied) platform::remove_tree(platform::path_in(folder, FINISHED_MARK));
  lock.reset();
  if (emptied) platform::remove_tree(folder);
}

void keep_sound_places(const std::string& folder, std::size_t number,
                       const std::vector<AudioPart>& audios) {
  std::string text;
  for (const AudioPart& audio : audios) {
    char digits[32];
    // Locale-free: the text is read back by the same rule on any system.
    const auto written =
        std::to_chars(digits, digits + sizeof digits, audio.trim_s, std::chars_format::fixed, 6);
    text += platform::from_path(platform::to_path(audio.wav).filename()) + "\t" +
            std::string(digits, written.ptr) + "\n";
  }
  std::ofstream file(platform::stream_path(places_file(folder, number)),
                     std::ios::binary | std::ios::trunc);
  file << text;
}

std::map<std::string, double> kept_sound_places(const std::string& folder, std::size_t number) {
  std::ifstream file(platform::stream_path(places_file(folder, number)), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  std::map<std::string, double> places;
  std::string line;
  while (std::getline(text, line)) {
    if (text.eof()) break;  // no line end: written only in part
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    double trim = 0;
    const char* end = line.data() + line.size();
    const auto read = std::from_chars(line.data() + tab + 1, end, trim);
    if (read.ec == std::errc() && read.ptr == end) places[line.substr(0, tab)] = trim;
  }
  return places;
}

}  // namespace ravik_core
