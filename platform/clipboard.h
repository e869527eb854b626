// One file on the system clipboard, as a file (not as its name), so that it can be pasted
// into a chat window or a folder.
//
// The two systems differ in who serves the clipboard: on Windows the program hands a memory
// block to the system and is done; on X11 the program that owns the clipboard answers every
// request for it from its own event loop, which the window toolkit runs. So the caller hands
// in both the Windows block and a way to offer data through the toolkit's clipboard, and each
// system uses what it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One kind of data offered on the clipboard: its type name (a MIME type on X11) and bytes.
struct ClipboardOffer {
  std::string type;
  std::string bytes;
  bool operator==(const ClipboardOffer&) const = default;
};

// The window toolkit's clipboard: empties it, offers exactly these items and tells whether
// the clipboard was taken.
using ToolkitClipboard = std::function<bool(const std::vector<ClipboardOffer>& offers)>;

// Puts the file at `path` on the clipboard; true when the clipboard took it. The file itself
// is not opened. `hdrop` is the file's CF_HDROP block (ravik_core::hdrop_block).
// Windows: only that block, in clipboard format CF_HDROP, through user32 (no owner window;
// false at once when another program holds the clipboard open; whatever it held before is
// gone once emptied). X11: `path` made absolute, offered through `toolkit` as "text/uri-list"
// and "x-special/gnome-copied-files" (the form file managers paste).
bool copy_file_to_clipboard(const std::string& path, const std::vector<std::uint8_t>& hdrop,
                            const ToolkitClipboard& toolkit);

// The X11 offers for one absolute path: its file URL as a one-line URI list (CR LF ended),
// and "copy" plus a line with the URL for file managers.
std::vector<ClipboardOffer> file_offers(const std::string& absolute_path);

}  // namespace platform
