// A claim on a folder that lasts as long as the process holds it: a recording holds its
// temporary folder this way, and whoever would take over a folder left behind (the program's
// next start, or another copy of it, also under another user) first takes the same claim, so
// that two programs never work on one folder. The system drops the claim when the process
// ends, however it ends (a crash, a kill, a power loss), which is what tells an abandoned
// folder from one in use.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/owned_handle.h"

namespace platform {

// The file inside the folder that carries the claim.
inline constexpr const char* FOLDER_LOCK_FILE = "kilid";

class FolderLock {
 public:
  // Claims `folder` (UTF-8) through its lock file, created when missing. Nothing when another
  // holder has it (another process, or another FolderLock of this one), and also when the
  // claim cannot be made at all (the folder is gone or the file cannot be opened).
  // Windows: the file opened without sharing (CreateFileW, share mode 0), a handle no child
  // inherits. Linux: an flock on the file, on a descriptor closed on exec.
  static std::optional<FolderLock> take(const std::string& folder);

  // Gives the claim up now (the lock file stays; Windows can delete it only from now on).
  void release() { file_.close(); }

 private:
  explicit FolderLock(OwnedHandle file) : file_(std::move(file)) {}

  OwnedHandle file_;  // the open lock file: the descriptor (Linux) or HANDLE (Windows)
};

}  // namespace platform
