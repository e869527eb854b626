#include "core/recording_folder.h"

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace ravik_core {

void remove_recording_folder(const std::string& folder, std::optional<platform::FolderLock>& lock) {
  for (const std::string& name : platform::folder_entries(folder)) {
    if (name != platform::FOLDER_LOCK_FILE)
      platform::remove_tree(
          platform::from_path(platform::to_path(folder) / platform::to_path(name)));
  }
  lock.reset();
  platform::remove_tree(folder);
}

}  // namespace ravik_core
