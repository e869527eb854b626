// The application's colours.
#pragma once

#include <string_view>

namespace tq_ravik {

inline constexpr std::string_view ACC = "#16a34a";    // accent green: selections, switches
inline constexpr std::string_view ACC_H = "#15803d";  // hover colour of ACC
inline constexpr std::string_view RED = "#dc2626";    // record red: the start button
inline constexpr std::string_view RED_H = "#b91c1c";  // hover colour of RED
inline constexpr std::string_view BG = "#0b0f0d";     // window background
inline constexpr std::string_view CARD = "#151c18";   // cards and list rows
inline constexpr std::string_view LINE = "#26322b";   // card border
inline constexpr std::string_view TXT = "#e9f0ec";    // text and icons
inline constexpr std::string_view MUT = "#8da096";    // captions, the status line, sizes

}  // namespace tq_ravik
