#include "tk/system_encoding.h"

#include <tcl.h>

namespace tq_ravik::tk {

// Tcl takes the locale's encoding, ISO 8859-1 in the POSIX locale (a login without LANG: su,
// ssh, cron, containers), and would then list a folder "Başlanğıc" mangled and save the mangled
// name. Linux file names, the desktop's titles and the program's own texts are UTF-8 whatever
// the locale says.
void set_system_encoding() {
  Tcl_SetSystemEncoding(nullptr, "utf-8");
}

}  // namespace tq_ravik::tk
