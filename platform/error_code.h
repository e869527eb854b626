// The system's own name of an error, as its texts carry it in front ("[WinError 5] …",
// "[Errno 13] …"): what the user's message keeps for support, after the program's own words.
#pragma once

#include <string>

namespace platform {

// The name of the system's error number `value`: "WinError 5" (a Win32 error), "Errno 13" (errno).
std::string system_code(int value);

// The code the system gives when a program's file is not there, as a start of it would fail:
// "WinError 2" (ERROR_FILE_NOT_FOUND), "Errno 2" (ENOENT).
std::string missing_file_code();

}  // namespace platform
