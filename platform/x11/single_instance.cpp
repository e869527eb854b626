#include "platform/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/environment.h"

namespace platform {

namespace {

// XDG_RUNTIME_DIR is private to the user; the shared temporary folder gets the user id in
// the name instead.
std::string lock_path(const std::string& name) {
  auto runtime = env_var("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty()) return *runtime + "/" + name;
  auto tmp = env_var("TMPDIR");
  std::string dir = tmp && !tmp->empty() ? *tmp : "/tmp";
  return dir + "/" + name + "-" + std::to_string(getuid());
}

}  // namespace

bool hold_single_instance(const std::string& name) {
  // O_NOFOLLOW: in a shared folder, someone else's symbolic link must not pick the file.
  int fd = open(lock_path(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != getuid()) {
    close(fd);
    return true;  // not our own file: the test cannot be made safely, so start anyway
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held_elsewhere = errno == EWOULDBLOCK;
    close(fd);
    return !held_elsewhere;
  }
  // The descriptor stays open, and the lock held, until the process ends.
  return true;
}

}  // namespace platform
