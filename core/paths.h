// Where things are on disk: the program's folder, ffmpeg, the configuration file and the
// output folder. Nothing is cached: every call looks at the environment and the disk afresh.
// All paths are UTF-8, and may be as long as the system takes them (platform/files.h).
#pragma once

#include <string>

#include "platform/local_time.h"

namespace ravik_core {

// The folder of the program's executable, absolute. Never fails.
std::string base_dir();

// The ffmpeg executable, or empty text when there is none. Never fails.
std::string ffmpeg_path();

// Internal step of ffmpeg_path, for a given program folder: "ffmpeg.exe" ("ffmpeg" on Linux)
// in that folder, then in its subfolder "ffmpeg", then the system's command search.
std::string find_ffmpeg(const std::string& program_dir);

// "ravik.json" in the folder "Tarvelo" of the per-user application-data folder; creates that
// folder when missing. Throws UserError when it cannot.
std::string config_path();

// "Videos/Tarvelo" or "Videolar/Tarvelo" in the home folder when that folder exists (Videos
// first), else "Tarvelo videolar" in the home folder. Creates nothing.
std::string default_out_dir();

// Whether `text` can name a file or folder at all: not empty and without a NUL character
// (the system would read such a path only up to the NUL).
bool can_be_path(const std::string& text);

// A name for a new video in `out_dir` (created with its parents when missing; throws UserError,
// in the user's words with the system's code, when it cannot be, when `out_dir` cannot be a path
// or when no free name is left):
// prefix_YYYY-MM-DD_HH-MM-SS.mp4 with the local time, then _2, _3 ... before ".mp4" while
// something of that name exists (up to _100000).
std::string new_video_path(const std::string& out_dir, const std::string& prefix = "Ekran");

// The longest path new_video_path can give for `out_dir` and `prefix`, with the small copy's
// ending ("_kicik.mp4", see compress): whether the system takes it tells whether every video
// of that folder can be named.
std::string longest_video_path(const std::string& out_dir, const std::string& prefix);

// The same for a video named from the local time `when` rather than now.
std::string video_path_at(const std::string& out_dir, const std::string& prefix,
                          const platform::LocalTime& when);

}  // namespace ravik_core
