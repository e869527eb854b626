// Removing a file with the system's own words for a failure.
#pragma once

#include <string>

namespace platform {

// Deletes the file at `path` (UTF-8). Gives empty text on success, else the system's
// description of the failure naming the file, as the user should read it:
// "[Errno 2] No such file or directory: '/videos/a.mp4'" (Linux),
// "[WinError 2] The system cannot find the file specified: 'C:\videos\a.mp4'" (Windows, in the
// system's language).
std::string delete_file(const std::string& path);

}  // namespace platform

namespace platform {

// Whether paths are Windows paths: "\" between folders, and no control characters (line
// breaks among them) in a name. Linux paths may hold any byte but NUL and "/" in a name.
bool windows_paths();

}  // namespace platform
