#include "tk/system_encoding.h"

namespace tq_ravik::tk {

// Tcl on Windows hands file names, window titles and the environment to the system's
// wide-character functions, whatever its system encoding (the ANSI code page) is.
void set_system_encoding() {}

}  // namespace tq_ravik::tk
