// What happens to the names in a few folders, in the order it happened (Linux's inotify): tells
// whether a file was written under its name or moved there whole, and what came first.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ravik_test {

class FolderEvents {
 public:
  struct Event {
    enum class Kind { created, moved_in, moved_out, closed_written, removed };
    Kind kind;
    std::string folder;  // as given to watch()
    std::string name;
  };

  FolderEvents();
  ~FolderEvents();
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // Watches the names directly in `folder` from now on.
  void watch(const std::filesystem::path& folder);
  // Everything seen since the last call, in order.
  std::vector<Event> take();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;
};

}  // namespace ravik_test
