// What another program meets when it tries to take the recorder's global shortcuts.
#pragma once

namespace ravik_test {

// How many of Ctrl+Shift+R and Ctrl+Shift+P another program is refused when it grabs them
// (0, 1 or 2); what it gets, it gives back at once.
int refused_shortcuts();

}  // namespace ravik_test
