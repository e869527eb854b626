// The user's choices, kept between runs in ravik.json (see config_path). Loading never fails
// and saving never reports: a missing or broken file gives the defaults, a failed write is
// ignored.
//
// The file is JSON, and this module is the only part of the program that reads or writes it:
// loading turns each stored value into its field of `Settings` once, tolerantly (a hand-edited
// file may hold any type), and saving turns the fields back into the file's exact layout.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ravik_core {

// What a recording takes: one whole monitor, a rectangle dragged over the desktop, or one
// window by its title. Stored as "screen", "region" and "window".
enum class AreaMode { screen, region, window };

// The stored choices with their defaults, in the file's order.
struct Settings {
  AreaMode area = AreaMode::screen;
  std::size_t monitor = 0;  // position in the monitor list; a start takes at most the last
  std::string window{};     // full title of the window to record
  bool sys_audio = true;    // record the computer's own sound
  bool mic = false;         // record a microphone
  std::string mic_name{};   // empty: the default microphone
  int fps = 30;             // 30 or 60
  bool clicks = true;       // show mouse clicks as rings
  bool cursor = true;       // draw the mouse pointer
  bool countdown = true;    // 3-2-1 before recording
  std::string out_dir{};    // loading puts default_out_dir in place of an empty one
  std::vector<std::string> recent{};  // finished videos, newest first

  bool operator==(const Settings&) const = default;
};

// The settings of the file, `out_dir` never empty afterwards. Creates the configuration
// folder, never the file.
Settings load_config();

// Writes the twelve members as UTF-8 JSON with one-blank indent, letters unescaped and CR LF
// line ends. File-system failures are swallowed.
void save_config(const Settings& settings);

// The steps of load_config and save_config without the file system.
//
// The settings that a file's bytes hold, `out_dir` left as stored. A file that cannot be read as
// one JSON object (invalid UTF-8, a byte-order mark, more than 1 MiB) gives the defaults; a
// member whose arrays and objects nest more than 16 levels or larger than 64 KiB as saved
// keeps its default (without ever being built in memory when too deep), and so do members of
// other names. Each value is read as the program has always read it:
// - switches by their loose truth: false, 0, "", [], {} and null are false, all else true;
// - `area`: exactly "region" or "window", anything else the whole screen;
// - `monitor`: a whole number, a number with a fraction by its whole part, a text by the whole
//   number it spells, true as 1; negative values and anything else 0;
// - `fps`: 60 for a number whose whole part is 60 or more or a text spelling such a whole
//   number, else 30;
// - texts (`window`, `mic_name`, `out_dir`): a text as it is, anything else empty;
// - `recent`: the texts of a list, in order; anything else no videos.
Settings parse_settings(const std::string& file_bytes);
// The exact bytes save_config writes: a text too large to keep (over 64 KiB as saved, the
// same limit as loading's) is written as its default.
std::string settings_file_bytes(const Settings& settings);

}  // namespace ravik_core
