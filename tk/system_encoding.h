// The encoding Tcl reads and writes the system's texts in: file names, the environment and
// the window manager's titles. Per system, in tk/x11/ and tk/win32/.
#pragma once

namespace tq_ravik::tk {

// Once, after Tcl has set itself up and before the first interpreter reads the environment.
void set_system_encoding();

}  // namespace tq_ravik::tk
