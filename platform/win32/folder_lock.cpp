#include "platform/folder_lock.h"

#include <windows.h>

#include <string>

#include "platform/files.h"

namespace platform {

std::optional<FolderLock> FolderLock::take(const std::string& folder) {
  // The long form: the folder may lie deeper than the plain calls' 260 characters.
  const std::wstring path = stream_path(folder + "\\" + FOLDER_LOCK_FILE).wstring();
  // No sharing: while this handle is open every other open of the file fails with a sharing
  // violation, whoever tries. No security attributes: the ffmpeg children do not inherit it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return FolderLock(OwnedHandle(reinterpret_cast<std::intptr_t>(file)));
}

}  // namespace platform
