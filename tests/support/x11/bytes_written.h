// The bytes this process (every thread of it) has handed to the system to write so far, as
// Linux counts them in /proc/self/io; nothing when the system does not tell.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace ravik_test {

inline std::optional<std::uint64_t> bytes_written() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return std::nullopt;
}

}  // namespace ravik_test
