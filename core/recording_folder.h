// A recording's temporary folder in the output folder: how its name begins, and its removal
// by the one who holds its claim (platform/folder_lock.h).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "platform/folder_lock.h"

namespace ravik_core {

// Every recording's temporary folder is named this, then its start time (see Recorder).
inline constexpr const char* RECORDING_FOLDER_PREFIX = ".yazilir_";

// The file that marks a folder whose video is made and in its place: what is left in it is only
// to be removed, never turned into a video again (recovery.h).
inline constexpr const char* FINISHED_MARK = "bitdi";

// Puts the mark file `name` holding `text` in `folder`; false when it cannot be written.
bool put_mark(const std::string& folder, const char* name, const std::string& text);
// Whether `folder` holds the mark file `name`.
bool has_mark(const std::string& folder, const char* name);

// Puts the finished mark in `folder`; false when it cannot be written.
bool mark_finished(const std::string& folder);

// Removes `folder` with everything in it, ignoring failures. The claim `lock` (when held) is
// given up only once nothing but the lock file is left: a program that takes the claim from
// then on finds an empty folder, never half of a recording; and Windows, which deletes no file
// that is open, can delete the lock file once its handle is closed. A finished folder's mark
// goes last, and only when everything else went: a removal cut short or refused (a file some
// other program holds open) leaves the rest marked, and the folder stays.
void remove_recording_folder(const std::string& folder, std::optional<platform::FolderLock>& lock);

// Where each sound file of segment `number` begins against the segment's video (the trims
// finishing uses), kept in the folder while the recording runs: the offsets are measured
// while recording, and a recording cut short is put together in step only with them. Each
// call replaces what was kept; a failure to write is no matter to the recording.
void keep_sound_places(const std::string& folder, std::size_t number,
                       const std::vector<AudioPart>& audios);

// The trims kept for segment `number`, by the sound file's name; empty when none were kept.
// A line cut short by a crash is left out.
std::map<std::string, double> kept_sound_places(const std::string& folder, std::size_t number);

}  // namespace ravik_core
