// Only one copy of the program per user: the first copy holds a named guard for as long as
// it runs (two copies would compete for the same global hotkeys).
#pragma once

#include <string>

namespace platform {

// Takes the per-user guard called `name` and keeps it until the process ends. True when no
// other process holds it, and also when it cannot be made or tested (the program then starts
// anyway); false when another process holds it.
// Windows: a named mutex in the logon session (CreateMutexW, ERROR_ALREADY_EXISTS). Linux: an
// flock'ed file of that name in XDG_RUNTIME_DIR, else in the temporary folder with the user
// id appended.
bool hold_single_instance(const std::string& name);

}  // namespace platform
