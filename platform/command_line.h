// The Windows command-line rule of the Microsoft C run-time, as pure text functions so that
// both systems test it. A child started with such a line receives each argument unchanged.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One argument as it is written into a command line: enclosed in double quotes when it is
// empty or holds a blank or a tab; a double quote inside is written as \"; backslashes right
// before a double quote (the closing one included) are doubled; other backslashes stay single.
std::string quote_windows_arg(const std::string& arg);

// The arguments quoted one by one and joined by single blanks.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace platform
