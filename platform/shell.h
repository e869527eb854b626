// Handing files and addresses over to the desktop: open a file with its associated program,
// show a file selected in the file manager, open an address in the browser.
//
// Every hand-off returns at once: the request is made on a short-lived background thread,
// which also collects whatever child process it started, so no window ever waits and no child
// is left behind as a zombie. Failures (no associated program, a missing file, no file
// manager, no browser) are ignored: the hand-off then simply does nothing.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Opens the file with its default action, as a double-click in the file manager would
// (Windows: ShellExecuteW; Linux: xdg-open).
void open_path(const std::string& path);

// Opens a file-manager window on the file's folder with the file selected (Windows: explorer
// "/select," with the path in normal form; Linux: the file manager's ShowItems over D-Bus,
// else xdg-open on the folder).
void show_in_folder(const std::string& path);

// Opens the address in the default browser (Windows: ShellExecuteW; Linux: xdg-open).
void open_url(const std::string& url);

// Pure rules behind the hand-offs, the same on every system.

// Windows' normal form of a path, purely textual: "/" becomes "\", repeated separators
// collapse into one, "." components are dropped and each ".." removes the component before it
// (a ".." right after the root is dropped, a leading ".." of a relative path stays). The drive
// ("C:") and the "\\server\share" of a network path are kept; a path beginning "\\?\" or
// "\\.\" is returned unchanged; an empty result is ".".
std::string windows_normal_path(const std::string& path);

// The command line that starts Explorer with the file selected: "explorer", "/select," and the
// path in normal form, joined by blanks, the path quoted by the C run-time rule when it holds a
// blank or a tab.
std::string explorer_select_command_line(const std::string& path);

// A file:// URI for an absolute path (UTF-8): every byte other than ASCII letters, digits and
// "-._~/" is percent-encoded, so commas, blanks and non-ASCII letters survive every parser.
std::string file_uri(const std::string& absolute_path);

// The dbus-send call that asks the session's file manager to show the file selected, waiting
// at most reply_timeout_ms for its answer.
std::vector<std::string> show_items_command(const std::string& absolute_path, int reply_timeout_ms);

}  // namespace platform
