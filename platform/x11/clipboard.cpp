#include "platform/clipboard.h"

#include "platform/folders.h"

namespace platform {

// The X server has no clipboard memory of its own: the window toolkit keeps the offers and
// answers other programs while its event loop runs, so the CF_HDROP block has no use here.
bool copy_file_to_clipboard(const std::string& path, const std::vector<std::uint8_t>&,
                            const ToolkitClipboard& toolkit) {
  if (!toolkit) return false;
  return toolkit(file_offers(full_path(path)));
}

}  // namespace platform
