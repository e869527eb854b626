// What the process sets up before its first window.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command-line words after the program's own name, in UTF-8. On Windows they are read
// from the wide command line (argv is in the ANSI code page there); elsewhere from argv.
std::vector<std::string> program_arguments(int argc, char** argv);

// Points Tcl and Tk at script libraries shipped beside the program: TCL_LIBRARY becomes
// `program_dir`/tcl and TK_LIBRARY `program_dir`/tk, each only when that folder exists, so
// that a build using the system's Tcl/Tk still finds its own.
void use_bundled_tk_libraries(const std::string& program_dir);

// The identity under which the taskbar groups the program's windows (Windows 7 and later);
// does nothing where the system does not offer it.
void set_app_user_model_id(const std::string& id);

// Sets an environment variable of this process (UTF-8 name and value).
void set_env_var(const std::string& name, const std::string& value);

}  // namespace platform
