/*
 * Wraps POSIX and std::filesystem calls so that their failures come back as return values. The
 * calls that delete, move or flush a file return an empty string on success and the system's error
 * text otherwise, while the look-ups fall back to a default or empty result. make_folders tests
 * the path with path_fits before it touches the disk, and remove_tree reports nothing.
 */
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/utf8_path.h"
#include "platform/x11/errno_text.h"

namespace platform {

std::string delete_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return std::string();
  return x11::errno_text(errno, path);
}

FileInfo file_info(const std::string& path) {
  FileInfo info;
  struct stat st {};
  // stat follows symbolic links: a link is described by its target, and a dangling one looks like
  // a missing path.
  if (::stat(path.c_str(), &st) != 0) return info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::file;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::folder;
  } else {
    info.kind = FileKind::other;
  }
  info.size = static_cast<std::uintmax_t>(st.st_size);
  // Nanoseconds since the epoch: 5 s and 20 ns give 5000000020. The cast keeps the product in 64
  // bits.
  info.changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.changed_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return info;
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(path.c_str());
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

FolderFailure make_folders(const std::string& path) {
  std::string failure;
  return make_folders(path, failure);
}

FolderFailure make_folders(const std::string& path, std::string& failure) {
  if (!path_fits(path)) {
    failure = x11::errno_text(ENAMETOOLONG);
    return FolderFailure::unfit_name;
  }
  std::error_code ec;
  std::filesystem::create_directories(to_path(path), ec);
  if (!ec) return FolderFailure::none;
  failure = x11::errno_text(ec.value());
  // A file system may allow less than path_fits does, so a name can still prove too long here.
  return ec == std::errc::filename_too_long ? FolderFailure::unfit_name : FolderFailure::cannot;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(to_path(path), ignored);
}

std::string move_file(const std::string& from, const std::string& to) {
  // rename replaces an existing file at the target; move_to_free_name is the variant that refuses.
  if (::rename(from.c_str(), to.c_str()) == 0) return std::string();
  return x11::errno_text(errno, from);
}

std::string move_to_free_name(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return std::string();
  // File systems that cannot refuse a rename over a name (some network ones) still refuse a
  // second link under a taken name.
  if (errno != EINVAL) return x11::errno_text(errno, from);
  // For a moment the file has both names; the old one goes only once the new one exists.
  if (::link(from.c_str(), to.c_str()) != 0) return x11::errno_text(errno, from);
  ::unlink(from.c_str());
  return std::string();
}

std::string flush_to_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return x11::errno_text(errno, path);
  const bool flushed = ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int failure = errno;
  ::close(fd);
  return flushed ? std::string() : x11::errno_text(failure, path);
}

std::filesystem::path stream_path(const std::string& path) {
  return to_path(path);
}

bool path_fits(const std::string& path) {
  // PATH_MAX counts the terminating null, so a path of exactly that many bytes is already too
  // long.
  if (path.size() >= PATH_MAX) return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > NAME_MAX) return false;
    // Steps past the slash; after the last part start exceeds the size and ends the loop.
    start = end + 1;
  }
  return true;
}

bool windows_paths() {
  return false;
}

}  // namespace platform
