#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace platform {

std::optional<FolderLock> FolderLock::take(const std::string& folder) {
  const std::string path = folder + "/" + FOLDER_LOCK_FILE;
  // O_NOFOLLOW: a link put in the folder must not make us lock (or create) a file elsewhere.
  // Readable by everyone: a copy of the program under another user must be able to test the
  // claim (flock needs only a descriptor, not write access).
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return std::nullopt;
  }
  return FolderLock(OwnedHandle(fd));
}

}  // namespace platform
