// A recording's temporary folder in the output folder, and the one order in which its files
// are made and removed, so that a crash, a kill or a power loss at any moment leaves exactly
// one video of the recording, or the folder to make it from:
//
//   file                     made by                              removed
//   kilid                    the recording's start, or recovery   last (the claim, folder_lock.h)
//   v<i>.mkv, s<i>.wav,      the recording                        only once the video is in its
//   m<i>.wav, y<i>.txt                                            place and on the disk
//   p<i>.mp4, a<i>.aac,      parts, the video written while       at any time: made again from
//   a<i>.live.aac, f1.mp4,   recording and its journal, ffmpeg's  the recording
//   f1.idx, sound.aac,       join
//   list.txt
//   video.mp4                every way of making the video        moved to the video's name
//   bitdi                    deliver_video, before the move       last of all but the claim
//   bildirildi               recovery, when no video came         with the folder
//
// deliver_video is the only step that makes a video visible: the video is whole in the
// folder, the mark naming its final name is on the disk, and only then is it moved, never over
// another file. A marked folder is finished: recovery moves a video the move did not reach,
// or makes it again when the one moved did not reach the disk whole; anything else in it is
// only removed.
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

// Where every way of making a recording's video writes it, inside the folder.
inline constexpr const char* MADE_VIDEO = "video.mp4";
std::string made_video_path(const std::string& folder);

// Puts the mark file `name` holding `text` in `folder`, on the disk; false when it cannot be
// written.
bool put_mark(const std::string& folder, const char* name, const std::string& text);
// Whether `folder` holds the mark file `name`.
bool has_mark(const std::string& folder, const char* name);

// Puts the finished mark in `folder`, naming the file `final_path` its video goes to; false
// when it cannot be written.
bool mark_finished(const std::string& folder, const std::string& final_path);
// The video's path the finished mark of `folder` names, in the folder's parent; nothing when
// the folder has no such mark, or its mark names none.
std::optional<std::string> finished_video(const std::string& folder);

// Hands the whole video `made` (made_video_path) of `folder` to the user at `final_path`,
// which must be free: marks the folder finished (freeing what can be made again when the disk
// has no room for the mark), then moves the video there. Nothing on success; else what the
// user is told of the failure, and nothing has moved.
std::optional<std::string> deliver_video(const std::string& folder, const std::string& made,
                                         const std::string& final_path);

// Once a delivered video may be looked at: puts its bytes and its name on the disk, so that
// the recording's files can go (remove_recording_folder).
void settle_video(const std::string& final_path);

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
