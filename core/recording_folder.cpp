#include "core/recording_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"

namespace ravik_core {

namespace fs = std::filesystem;

void remove_recording_folder(const std::string& folder, std::optional<platform::FolderLock>& lock) {
  const fs::path path = platform::to_path(folder);
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename() != platform::FOLDER_LOCK_FILE) fs::remove_all(it->path(), ignored);
  }
  lock.reset();
  fs::remove_all(path, ec);
}

}  // namespace ravik_core
