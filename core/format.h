// File sizes and durations written for people.
#pragma once

#include <cstdint>
#include <string>

namespace ravik_core {

// "0 B", "2 KB", "1.5 MB", "1024.0 GB": divided by 1024 per step up to GB; whole numbers with
// B and KB, one decimal with MB and GB, halves to the even neighbour, always a decimal point.
std::string human_size(std::uintmax_t n);

// Whole seconds as "MM:SS", from an hour on as "H:MM:SS" (75 gives "01:15", 3725 "1:02:05").
std::string fmt_time(double s);

}  // namespace ravik_core
