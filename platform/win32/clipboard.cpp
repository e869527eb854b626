#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

namespace platform {
namespace {

// The clipboard, opened without an owner window, closed on every way out.
class OpenedClipboard {
 public:
  OpenedClipboard() : open_(OpenClipboard(nullptr) != 0) {}
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  bool is_open() const { return open_; }

 private:
  bool open_;
};

// Movable global memory that is freed unless the clipboard took it over.
class GlobalBlock {
 public:
  explicit GlobalBlock(std::size_t size)
      : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)) {}
  ~GlobalBlock() {
    if (handle_) GlobalFree(handle_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  HGLOBAL get() const { return handle_; }
  // The clipboard owns the memory from now on.
  void hand_over() { handle_ = nullptr; }

  // Copies the bytes in; false when the memory cannot be locked.
  bool fill(const std::vector<std::uint8_t>& bytes) {
    void* target = GlobalLock(handle_);
    if (!target) return false;
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(handle_);
    return true;
  }

 private:
  HGLOBAL handle_;
};

}  // namespace

// Only the CF_HDROP block goes on the clipboard; the toolkit's clipboard cannot carry it.
bool copy_file_to_clipboard(const std::string&, const std::vector<std::uint8_t>& hdrop,
                            const ToolkitClipboard&) {
  GlobalBlock block(hdrop.size());
  if (!block.get() || !block.fill(hdrop)) return false;
  OpenedClipboard clipboard;
  if (!clipboard.is_open()) return false;
  EmptyClipboard();
  if (!SetClipboardData(CF_HDROP, block.get())) return false;
  block.hand_over();
  return true;
}

}  // namespace platform
