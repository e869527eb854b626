// The application's colours: every colour its windows show is named here once. Colours the
// widget layer's theme already has are taken from the theme.
#pragma once

#include <string_view>

#include "app/ui/theme.h"

namespace tq_ravik {

inline constexpr std::string_view ACC = ui::theme::accent;  // accent green: selections, switches
inline constexpr std::string_view ACC_H = ui::theme::accent_hover;  // hover colour of ACC
// The accent as the fill of a button with text: dark enough for white text (5:1), and its
// hover darker still.
inline constexpr std::string_view ACC_FILL = ui::theme::accent_hover;
inline constexpr std::string_view ACC_FILL_H = "#166534";
inline constexpr std::string_view RED = ui::theme::dot_color;  // record red: the start button
inline constexpr std::string_view RED_H = "#b91c1c";           // hover colour of RED
inline constexpr std::string_view RED_DARK = "#5a1717";        // the blinking dot's dark phase
inline constexpr std::string_view RED_DEEP = "#3b1414";        // fill of the delete button
inline constexpr std::string_view AMBER = "#f59e0b";           // warnings, the dot while paused
inline constexpr std::string_view GREEN = "#4ade80";           // the badge, good news
inline constexpr std::string_view YELLOW = "#facc15";          // the area outline, first click ring
inline constexpr std::string_view SKY = "#38bdf8";             // the second click ring
inline constexpr std::string_view BG = ui::theme::window_bg;   // window background
inline constexpr std::string_view CARD = ui::theme::frame_fg;  // cards and list rows
inline constexpr std::string_view LINE = ui::theme::frame_border;  // card border
inline constexpr std::string_view TXT = ui::theme::text;           // text and icons
inline constexpr std::string_view WHITE = ui::theme::white;        // text on the red and dark fills
inline constexpr std::string_view MUT = "#8da096";  // captions, the status line, sizes
// Fills of the dark buttons and menus, their hover and the hover of a menu's arrow part.
inline constexpr std::string_view FILL = ui::theme::surface;
inline constexpr std::string_view FILL_H = ui::theme::surface_hover;
inline constexpr std::string_view FILL_HH = ui::theme::surface_high;
// The small dark windows (badge, countdown, control bar) and the program icon.
inline constexpr std::string_view PANEL = "#111311";
inline constexpr std::string_view PANEL_BORDER = ui::theme::switch_off;
inline constexpr std::string_view BADGE_BORDER = "#2a2f2b";

}  // namespace tq_ravik
