// The user's choices, kept between runs in ravik.json (see config_path). Loading never fails
// and saving never reports: a missing or broken file gives the defaults, a failed write is
// ignored.
#pragma once

#include <nlohmann/json.hpp>

namespace ravik_core {

// A flat record with exactly the keys of DEFAULTS, in that order.
using Config = nlohmann::ordered_json;

// The keys of the configuration record with their defaults, in file order.
inline const Config DEFAULTS = {
    {"area", "screen"},           // "screen", "region" or "window"
    {"monitor", 0},               // index into the monitor list
    {"window", ""},               // full title of the window to record
    {"sys_audio", true},          // record the computer's own sound
    {"mic", false},               // record a microphone
    {"mic_name", ""},             // empty: the default microphone
    {"fps", 30},                  // 30 or 60
    {"clicks", true},             // show mouse clicks as rings
    {"cursor", true},             // draw the mouse pointer
    {"countdown", true},          // 3-2-1 before recording
    {"out_dir", ""},              // empty: default_out_dir, filled in by loading
    {"recent", Config::array()},  // finished videos, newest first
};

// DEFAULTS overlaid with the file's members of the same names; `out_dir` never empty and
// `fps` 30 or 60 afterwards. Creates the configuration folder, never the file. A file larger
// than 1 MiB counts as broken; a member whose arrays and objects nest more than 16 levels or larger
// than 64 KiB as saved keeps its default (without ever being built in memory when too deep).
Config load_config();

// Writes the twelve keys (c's value, else the default; also the default for a value that
// fits_config refuses) as UTF-8 JSON with one-blank indent, letters unescaped and CR LF line
// ends. File-system failures are swallowed.
void save_config(const Config& c);

// Internal steps of load_config.
// `fps` as stored → 60 or 30.
int normalise_fps(const Config& value);
// Whether a stored `out_dir` counts as empty (missing, null, false, zero, "", [] or {}).
bool counts_as_empty(const Config& value);
// Whether a member's value is small enough to keep: arrays and objects nested at most 16
// levels and at most 64 KiB as saved.
bool fits_config(const Config& value);
// The exact bytes save_config writes for `c`.
std::string config_file_bytes(const Config& c);

}  // namespace ravik_core
