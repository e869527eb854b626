/*
 * Closes an owned Win32 handle, storing NONE first so no stale value remains.
 */
#include "platform/owned_handle.h"

#include <windows.h>

#include <utility>

namespace platform {

void OwnedHandle::close() {
  if (is_open()) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(value_, NONE)));
}

}  // namespace platform
