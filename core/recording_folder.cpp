#include "core/recording_folder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace {

// "y<number>.txt": one line a sound file, its name, a tab and its trim in seconds.
std::string places_file(const std::string& folder, std::size_t number) {
  return platform::path_in(folder, "y" + std::to_string(number) + ".txt");
}

}  // namespace

bool put_mark(const std::string& folder, const char* name, const std::string& text) {
  std::ofstream mark(platform::stream_path(platform::path_in(folder, name)));
  mark << text;
  return static_cast<bool>(mark);
}

bool has_mark(const std::string& folder, const char* name) {
  return platform::file_info(platform::path_in(folder, name)).kind != platform::FileKind::none;
}

bool mark_finished(const std::string& folder) {
  return put_mark(folder, FINISHED_MARK, "Bu yazının videosu hazırdır; qovluq yalnız silinir.\n");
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
