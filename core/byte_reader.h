// Reads a file front to back in large blocks, with jumps forward and small steps back inside
// the block in hand costing no system call. The joiner reads tens of thousands of small
// pieces (a frame's header here, its data there) in the order they lie in the file; a C++
// stream would go to the system for every jump.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ravik_core {

class ByteReader {
 public:
  // Opens `path` (UTF-8, any length the system takes); ok() is false when it cannot.
  explicit ByteReader(const std::string& path);
  bool ok() const { return ok_; }
  std::uint64_t size() const { return size_; }

  // Copies `count` bytes from `at` into `into`; false when the file ends before them or cannot
  // be read.
  bool read(std::uint64_t at, void* into, std::size_t count);

 private:
  bool fill(std::uint64_t at);

  std::ifstream file_;
  bool ok_ = false;
  std::uint64_t size_ = 0;
  std::vector<char> block_;
  std::uint64_t block_at_ = 0;  // the file position of block_'s first byte
};

}  // namespace ravik_core
