/*
 * Builds both X11 offers from a single file URL, so that they name the same file.
 */
#include "platform/clipboard.h"

#include "platform/percent_encoding.h"

namespace platform {

std::vector<ClipboardOffer> file_offers(const std::string& absolute_path) {
  const std::string url = file_url(absolute_path);
  return {{"text/uri-list", url + "\r\n"}, {"x-special/gnome-copied-files", "copy\n" + url}};
}

}  // namespace platform
