/*
 * Works out file locations by turning UTF-8 text into filesystem paths, joining and probing them,
 * and turning the result back into text. Functions that need a folder to exist go through one
 * helper, which converts the platform's failure kinds into a UserError; the others only compute or
 * look. Naming a video validates the text first, then creates the folder, then probes names until
 * one is free. No state is kept between calls.
 */
#include "core/paths.h"

#include <cstdio>
#include <filesystem>

#include "core/error.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"

namespace ravik_core {
namespace fs = std::filesystem;
using platform::from_path;
using platform::to_path;

namespace {

// More videos of one second than anyone records; beyond it something is wrong with the folder.
constexpr int MAX_NAME_COUNTER = 100000;

bool is_folder(const fs::path& path) {
  return platform::file_info(from_path(path)).kind == platform::FileKind::folder;
}

// Counts a folder or any other kind of entry as well as a file, so a video name is free only when
// nothing at all bears it.
bool anything_at(const fs::path& path) {
  return platform::file_info(from_path(path)).kind != platform::FileKind::none;
}

const std::string NO_FREE_NAME = "Bu qovluqda yeni videoya ad qalmayıb — başqa qovluq seçin.";

// Creates `folder` with its parents, or throws the UserError that says why it cannot.
void make_folders(const fs::path& folder) {
  std::string failure;
  switch (platform::make_folders(from_path(folder), failure)) {
    case platform::FolderFailure::none:
      return;
    case platform::FolderFailure::unfit_name:
      // Only the code is taken from the failure text here, since UNFIT_FOLDER supplies the
      // wording; the other case hands the whole text to write_failure.
      throw UserError(with_code(UNFIT_FOLDER, code_in(failure)));
    case platform::FolderFailure::cannot:
      throw UserError(write_failure(failure));
  }
}

// "2025-03-07_14-05-09"
std::string time_stamp(const platform::LocalTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

}  // namespace

std::string base_dir() {
  return from_path(to_path(platform::executable_path()).parent_path());
}

std::string ffmpeg_path() {
  return find_ffmpeg(base_dir());
}

std::string find_ffmpeg(const std::string& program_dir) {
  const fs::path name = to_path(platform::program_file_name("ffmpeg"));
  for (const fs::path& candidate :
       {to_path(program_dir) / name, to_path(program_dir) / "ffmpeg" / name}) {
    std::string text = from_path(candidate);
    // The first hit wins, so a copy beside the program is preferred to one the system search would
    // find.
    if (platform::is_program_at(text)) return text;
  }
  return platform::find_program("ffmpeg");
}

std::string config_path() {
  fs::path folder = to_path(platform::app_data_dir()) / "Tarvelo";
  make_folders(folder);
  return from_path(folder / "ravik.json");
}

std::string default_out_dir() {
  const fs::path home = to_path(platform::home_dir());
  for (const char* videos : {"Videos", "Videolar"}) {
    // A plain file called "Videos" does not count, and the search moves on to "Videolar".
    if (is_folder(home / videos)) return from_path(home / videos / "Tarvelo");
  }
  return from_path(home / "Tarvelo videolar");
}

bool can_be_path(const std::string& text) {
  return !text.empty() && text.find('\0') == std::string::npos;
}

std::string new_video_path(const std::string& out_dir, const std::string& prefix) {
  // The clock is read once, so every numbered candidate carries the same second.
  return video_path_at(out_dir, prefix, platform::local_now());
}

std::string video_path_at(const std::string& out_dir, const std::string& prefix,
                          const platform::LocalTime& when) {
  // The system reads a path only up to a NUL: "a\0b" would be taken for the existing
  // folder "a", and every candidate name would seem taken for ever.
  if (!can_be_path(out_dir) || !can_be_path(prefix)) throw UserError(std::string(CANNOT_WRITE));
  const fs::path folder = to_path(out_dir);
  make_folders(folder);
  const std::string stem = prefix + "_" + time_stamp(when);
  fs::path candidate = folder / to_path(stem + ".mp4");
  // The bare name counts as the first, hence the start at 2. With it and _2 taken, _3 is tried;
  // _100000 is still probed, and only if that is taken too does the next pass throw.
  for (int counter = 2; anything_at(candidate); ++counter) {
    if (counter > MAX_NAME_COUNTER) throw UserError(NO_FREE_NAME);
    candidate = folder / to_path(stem + "_" + std::to_string(counter) + ".mp4");
  }
  return from_path(candidate);
}

std::string longest_video_path(const std::string& out_dir, const std::string& prefix) {
  // Zero padding gives the empty time the same 19 characters as a real one, and the highest
  // counter gives the longest suffix. Recorder::make_temp_folder tests this length before
  // recording, so a longer name format must be reflected here.
  const std::string stem = prefix + "_" + time_stamp({}) + "_" + std::to_string(MAX_NAME_COUNTER);
  return from_path(to_path(out_dir) / to_path(stem + "_kicik.mp4"));
}

}  // namespace ravik_core
