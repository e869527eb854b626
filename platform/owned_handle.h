// A system handle the program owns: a file descriptor on Linux, a HANDLE on Windows. It is
// closed when its owner is destroyed; a move hands it over whole and leaves the source closed,
// so that exactly one owner ever closes it.
#pragma once

#include <cstdint>

namespace platform {

class OwnedHandle {
 public:
  // -1 is no descriptor on Linux and INVALID_HANDLE_VALUE on Windows.
  static constexpr std::intptr_t NONE = -1;

  OwnedHandle() = default;
  explicit OwnedHandle(std::intptr_t value) : value_(value) {}
  OwnedHandle(OwnedHandle&& other) noexcept;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle();

  bool is_open() const { return value_ != NONE; }
  std::intptr_t get() const { return value_; }
  // Closes the handle now (close on Linux, CloseHandle on Windows); nothing when closed.
  void close();

 private:
  std::intptr_t value_ = NONE;
};

}  // namespace platform
