// The handing over of an owned handle; closing it is per OS.
#include "platform/owned_handle.h"

#include <utility>

namespace platform {

OwnedHandle::OwnedHandle(OwnedHandle&& other) noexcept
    : value_(std::exchange(other.value_, NONE)) {}

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    close();
    value_ = std::exchange(other.value_, NONE);
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  close();
}

}  // namespace platform
