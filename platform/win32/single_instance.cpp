#include "platform/single_instance.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

bool hold_single_instance(const std::string& name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::widen(name).c_str());
  DWORD error = GetLastError();
  // The handle is deliberately never closed: the mutex must exist for the whole life of the
  // process, and the system releases it when the process ends.
  (void)mutex;
  return error != ERROR_ALREADY_EXISTS;
}

}  // namespace platform
