/*
 * Passes the path, and the block the core builds from it, to the platform layer, with a callback
 * that writes the offers it receives through Tk.
 */
#include "app/clipboard.h"

#include "core/clipboard_block.h"
#include "platform/clipboard.h"

namespace tq_ravik {
namespace {

// Replaces the clipboard's content with the offers, each under its own type.
bool offer_through_tk(tk::Interp& tk, const std::vector<platform::ClipboardOffer>& offers) {
  try {
    // Append adds to what is there, so clearing comes first; if a later append fails, the old
    // content stays lost.
    tk.call("clipboard", "clear");
    for (const platform::ClipboardOffer& offer : offers)
      tk.call("clipboard", "append", "-type", offer.type, "--", offer.bytes);
    return true;
  } catch (const tk::TclError&) {
    return false;
  }
}

}  // namespace

bool copy_file_to_clipboard(tk::Interp& tk, const std::string& path) {
  return platform::copy_file_to_clipboard(
      path, ravik_core::hdrop_block(path),
      [&tk](const std::vector<platform::ClipboardOffer>& offers) {
        return offer_through_tk(tk, offers);
      });
}

}  // namespace tq_ravik
