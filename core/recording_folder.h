// A recording's temporary folder in the output folder: how its name begins, and its removal
// by the one who holds its claim (platform/folder_lock.h).
#pragma once

#include <optional>
#include <string>

#include "platform/folder_lock.h"

namespace ravik_core {

// Every recording's temporary folder is named this, then its start time (see Recorder).
inline constexpr const char* RECORDING_FOLDER_PREFIX = ".yazilir_";

// Removes `folder` with everything in it, ignoring failures. The claim `lock` (when held) is
// given up only once nothing but the lock file is left: a program that takes the claim from
// then on finds an empty folder, never half of a recording; and Windows, which deletes no file
// that is open, can delete the lock file once its handle is closed.
void remove_recording_folder(const std::string& folder, std::optional<platform::FolderLock>& lock);

}  // namespace ravik_core
