// The one call the windows use to put a file on the clipboard.
#pragma once

#include <string>

#include "tk/interp.h"

namespace tq_ravik {

// Puts the file at `path` on the clipboard as a file, so that Ctrl+V pastes the file itself
// into a chat or a folder; true when the clipboard took it. The file is not opened and need
// not exist. Window thread only: on X11 the program's Tk clipboard serves the file to other
// programs for as long as nothing else takes the clipboard.
bool copy_file_to_clipboard(tk::Interp& tk, const std::string& path);

}  // namespace tq_ravik
