// The file-system calls the program makes on its own files, with the system's own words for a
// failure. Every path is UTF-8 and may be of any length the system allows: on Windows each call
// goes through the long form of the path ("\\?\C:\..."), since the plain Win32 and C run-time
// calls stop at 260 characters, and a folder deep inside the user's documents reaches that
// soon. Linux takes a path of up to 4095 bytes; path_fits tells which paths a system takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Deletes the file at `path` (UTF-8). Gives empty text on success, else the system's
// description of the failure naming the file, as the user should read it:
// "[Errno 2] No such file or directory: '/videos/a.mp4'" (Linux),
// "[WinError 2] The system cannot find the file specified: 'C:\videos\a.mp4'" (Windows, in the
// system's language).
std::string delete_file(const std::string& path);

// What a path names.
enum class FileKind { none, file, folder, other };

struct FileInfo {
  FileKind kind = FileKind::none;  // none also when it cannot be looked at
  std::uintmax_t size = 0;         // bytes, for a file
  std::int64_t changed = 0;        // when it was last written, in the system's own units
  std::int64_t changed_s = 0;      // the same in whole seconds since 1970 (UTC)
};

// What is at `path`.
FileInfo file_info(const std::string& path);

// The names of what the folder `path` holds ("." and ".." left out), in no particular order;
// none when it cannot be read.
std::vector<std::string> folder_entries(const std::string& path);

// Why a folder could not be made.
enum class FolderFailure {
  none,
  unfit_name,  // the path, or a name in it, is longer than the system takes or holds a
               // character it refuses
  cannot,      // anything else: no such drive, a file in the way, no permission, read-only
};

// Creates the folder `path` with its missing parents; an existing folder is no failure.
FolderFailure make_folders(const std::string& path);
// The same, giving in `failure` the system's description of a failure, its code in front
// ("[Errno 13] Permission denied", "[WinError 5] Access is denied.").
FolderFailure make_folders(const std::string& path, std::string& failure);

// Removes `path` with everything in it, as far as it can, reporting nothing. A link inside is
// removed itself, never what it points to.
void remove_tree(const std::string& path);

// Moves the file `from` to `to` on the same drive, replacing a file there. Empty text on
// success, else the system's description of the failure.
std::string move_file(const std::string& from, const std::string& to);

// Moves the file `from` to `to` on the same drive, unless something is at `to` already; the
// move itself reaches the disk before it returns where the system can say so (Windows) and
// otherwise with flush_to_disk on the folder of `to`. Empty text on success, else the
// system's description of the failure.
std::string move_to_free_name(const std::string& from, const std::string& to);

// Writes what the system still holds in memory of the file or folder at `path` to the disk,
// so that it is there after a power loss: a file's bytes, a folder's names (on Linux a new
// name lives in its folder, which has to be flushed on its own; Windows journals names with
// the moves that make them, and a folder there needs nothing). Empty text on success, else
// the system's description of the failure.
std::string flush_to_disk(const std::string& path);

// The path under which a stream of the C++ library (std::ifstream, std::ofstream) opens the
// file `path`: the long form on Windows.
std::filesystem::path stream_path(const std::string& path);

// Whether the system's file calls take `path` whole: at most 4095 bytes on Linux, at most
// 32767 UTF-16 units in its long form on Windows, and no name in it longer than 255 (bytes on
// Linux, UTF-16 units on Windows), the most the usual file systems of either take.
bool path_fits(const std::string& path);

// Whether paths are Windows paths: "\" between folders, and no control characters (line
// breaks among them) in a name. Linux paths may hold any byte but NUL and "/" in a name.
bool windows_paths();

}  // namespace platform
