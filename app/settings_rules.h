// The text rules of the settings card's panels: how monitors and windows are named in their
// menus, which entry a stored choice preselects, how a menu entry maps back to what is
// stored, and how the output folder is shortened for its label.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/screens.h"

namespace tq_ravik {

// Characters of a window title that its menu entry shows.
inline constexpr std::size_t WINDOW_ENTRY_CHARS = 70;

// "Ekran 2 — 1920×1080", with " (əsas)" after the number for the primary monitor; index
// counts from 0.
std::string monitor_entry(std::size_t index, const ravik_core::Monitor& m);

// The monitor position that the stored `monitor` chooses among `count` entries, both for the
// menu's preselection and for what a start records: the stored position, at most the last.
std::size_t monitor_choice(std::size_t stored, std::size_t count);

// A window title as its menu entry shows it: its first 70 characters, no ellipsis.
std::string window_entry(const std::string& title);

// The full title that the window menu's value stands for: the value itself when it is one of
// the titles (a preselected full title), else the first title (in list order) whose entry
// equals it, else empty text: no window is chosen (the menu's placeholder when it has none
// to offer).
std::string window_for(const std::string& value, const std::vector<std::string>& titles);

// The output folder as its label shows it: whole up to 36 characters, else "…" and its end
// from the first folder separator among its last 35 characters (no folder name cut in two),
// or its last 34 characters when those hold no separator.
std::string dir_text(const std::string& out_dir);

}  // namespace tq_ravik
