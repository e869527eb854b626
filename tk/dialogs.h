// Tk's standard message boxes and folder dialog, with an owner window.
//
// `owner` is the Tk path of the window the box belongs to (it is centred on it and stays
// above it); an empty owner gives a box that stands alone, for when no window is shown.
// Every call waits, running the event loop, until the user closes the box; timers and other
// callbacks keep running meanwhile. Titles and texts are shown exactly as given.
#pragma once

#include <string>

#include "tk/interp.h"

namespace tq_ravik::tk {

// Readies Tk's own dialogs (the message boxes and folder dialog that Tk draws itself, on
// X11): Azerbaijani button and field texts through Tk's message catalogue, and the
// program's dark colours for their themed widgets and through the option database. The
// system's own dialogs (Windows) are left as they are. `scale`: the display's scale factor,
// which Tk's own fonts follow on X11.
void prepare_dialogs(Interp& interp, double scale);

void show_info(Interp& interp, const std::string& owner, const std::string& title,
               const std::string& text);
void show_warning(Interp& interp, const std::string& owner, const std::string& title,
                  const std::string& text);
void show_error(Interp& interp, const std::string& owner, const std::string& title,
                const std::string& text);
// True when the user answers yes.
bool ask_yes_no(Interp& interp, const std::string& owner, const std::string& title,
                const std::string& text);

// The folder the user chose, or empty text when the dialog was cancelled.
std::string choose_directory(Interp& interp, const std::string& owner,
                             const std::string& initial_dir, const std::string& title);

// Ends every box and folder dialog above that is open now, as if the user had cancelled it:
// a message box returns (ask_yes_no with false), the folder dialog gives empty text. Each
// call returns once control is back in its wait, after the callback that ended it. For
// a request to end the program, which must not wait for a user who may be gone.
void end_dialogs(Interp& interp);
// Whether one of the dialogs above is open now (its call is waiting further up the stack).
bool dialog_open();

}  // namespace tq_ravik::tk
