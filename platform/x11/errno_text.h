// The system's description of an errno value, the way the program shows OS errors on every
// system: the code in front, then the text.
#pragma once

#include <string>

namespace platform::x11 {

// "[Errno 2] No such file or directory".
std::string errno_text(int code);

// The same, naming the file it is about: "[Errno 2] No such file or directory: 'ffmpeg'".
std::string errno_text(int code, const std::string& file);

}  // namespace platform::x11
