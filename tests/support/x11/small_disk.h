// A disk of its own for a test that needs one to fill: a tmpfs of a chosen size mounted on a
// folder, unmounted when it goes. Mounting needs root (CI runs as root); elsewhere mounted()
// is false and the test that wants one skips.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace ravik_test {

class SmallDisk {
 public:
  SmallDisk(std::string folder, std::uint64_t kilobytes) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Fills whatever room is left with the file "fill".
  void fill() const {
    std::FILE* file = std::fopen((folder_ + "/fill").c_str(), "wb");
    if (!file) return;
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
  }
  // The bytes in use.
  std::uint64_t used() const {
    struct statvfs info {};
    if (::statvfs(folder_.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_blocks - info.f_bfree) * info.f_frsize;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace ravik_test
