// Per-user folders, the full-path rule and the program search of the running system.
// Every path is UTF-8.
#pragma once

#include <string>

namespace platform {

// The user's home folder: USERPROFILE, else HOMEDRIVE + HOMEPATH (Windows); HOME (Linux).
// When the variables are unset the text "~" itself stands in, so paths built on it are
// relative to the current folder.
std::string home_dir();

// The per-user application-data folder: APPDATA when set and not empty, else the home folder
// (Windows); XDG_CONFIG_HOME when set and not empty, else ".config" in the home folder (Linux).
std::string app_data_dir();

// The file name of a program with the given stem: "ffmpeg.exe" on Windows, "ffmpeg" on Linux.
std::string program_file_name(const std::string& stem);

// Whether a program may be taken from this path: anything that exists (Windows, as the
// system's own lookup does), a regular file we may execute (Linux).
bool is_program_at(const std::string& path);

// The command search for a program by stem: the current folder first, then each folder of
// PATH in order; on Windows every extension of PATHEXT in its order is tried in each folder.
// Gives the searched folder joined with the file name, or empty text when nothing is found.
std::string find_program(const std::string& stem);

// The path made absolute against the current folder, with "." and ".." resolved (on Windows
// by the system's full-path rule, which also turns "/" into "\").
std::string full_path(const std::string& path);

}  // namespace platform
