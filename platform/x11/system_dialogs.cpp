#include "platform/system_dialogs.h"

namespace platform {

// Tk draws its own dialogs on X11: they end through Tk (tk/dialogs.h).
void end_system_dialogs() {}

}  // namespace platform
