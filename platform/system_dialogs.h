// The system's own modal dialogs (Windows draws Tk's message boxes and folder dialog itself,
// each running a modal loop of its own), ended from the thread that opened them: a request
// to end the program must not wait until the user answers a box.
#pragma once

namespace platform {

// Ends every modal dialog of the system that the calling thread has open, as its cancel
// would; each one returns once control is back in its own loop. Nothing where the toolkit
// draws its dialogs itself (X11).
void end_system_dialogs();

}  // namespace platform
