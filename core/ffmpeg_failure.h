// Why an ffmpeg run failed, told from its error output.
//
// ffmpeg names the cause once, most often as "<what it did>: <the system's reason>"
// ("av_interleaved_write_frame(): No space left on device"), and then goes on writing: the
// trailer and the file could not be written either, the encoder prints its statistics, an
// "Error initializing output stream 0:0 -- " with nothing after the dashes and "Conversion
// failed!" close it. The tail of the output therefore names everything but the cause; this
// finds the line that does, and says a full disk in the program's own words.
#pragma once

#include <string>
#include <string_view>

namespace ravik_core {

// What the user is told whenever a write fails for want of space, by ffmpeg or by the program.
inline constexpr std::string_view DISK_FULL =
    "Diskdə yer qalmayıb — yer boşaldın və ya başqa qovluq seçin.";

// Whether a text (ffmpeg's output, the system's text of a failed write) says the disk is full.
bool says_disk_full(std::string_view text);

// The line of ffmpeg's error output that names why it failed: the first that ends with a reason
// the system or ffmpeg gives ("…: No space left on device", "…: Invalid data found when
// processing input"), except that where that reason is only an input device's failure ("desktop:
// I/O error"), or where no line gives a reason, the first failure a library told in its own line
// is taken, without its "[name @ address]" head ("Failed to capture image (error 5)" of
// gdigrab); without either, the last line that is no progress line, no statistics and no
// closing summary. Leading and trailing blanks cut; empty text when there is no such line.
std::string cause_line(std::string_view output);

// What to tell the user about a failed run: DISK_FULL when the output says the disk is full,
// else the cause line.
std::string failure_reason(std::string_view output);

}  // namespace ravik_core
