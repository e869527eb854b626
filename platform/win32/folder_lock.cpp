#include "platform/folder_lock.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace platform {

std::optional<FolderLock> FolderLock::take(const std::string& folder) {
  const std::wstring path = win32::widen(folder + "\\" + FOLDER_LOCK_FILE);
  // No sharing: while this handle is open every other open of the file fails with a sharing
  // violation, whoever tries. No security attributes: the ffmpeg children do not inherit it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return FolderLock(reinterpret_cast<std::intptr_t>(file));
}

void FolderLock::release() {
  if (handle_ == NO_HANDLE) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = NO_HANDLE;
}

}  // namespace platform
