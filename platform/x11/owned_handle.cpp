/*
 * Swaps in NONE before closing, so value_ never keeps a closed descriptor.
 */
#include "platform/owned_handle.h"

#include <unistd.h>

#include <utility>

namespace platform {

void OwnedHandle::close() {
  if (is_open()) ::close(static_cast<int>(std::exchange(value_, NONE)));
}

}  // namespace platform
