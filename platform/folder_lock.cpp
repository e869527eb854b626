/*
 * Hands a folder claim from one FolderLock to another, leaving the source empty so that two
 * objects never release the same handle.
 */
#include "platform/folder_lock.h"

#include <utility>

namespace platform {

FolderLock::FolderLock(FolderLock&& other) noexcept
    : handle_(std::exchange(other.handle_, NO_HANDLE)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, NO_HANDLE);
  }
  return *this;
}

FolderLock::~FolderLock() {
  release();
}

}  // namespace platform
