// The widget layer's dark theme: what every option that a caller leaves out looks like.
// Sizes are the layer's units (pixels before display scaling).
#pragma once

#include <string_view>

namespace tq_ravik::ui {

// Background colour option meaning "show the parent's background".
inline constexpr std::string_view transparent = "transparent";

enum class Appearance { light, dark };
// The appearance whose pictures images show; the program only ever uses dark.
void set_appearance_mode(Appearance mode);
Appearance appearance_mode();

namespace theme {

// Font families tried in this order; the first one the system has is used.
inline constexpr std::string_view font_families[] = {"Segoe UI", "Noto Sans", "DejaVu Sans",
                                                     "Liberation Sans"};
inline constexpr double font_size = 13;

// The colours the options below are made of.
inline constexpr std::string_view window_bg = "#0b0f0d";
inline constexpr std::string_view text = "#e9f0ec";
inline constexpr std::string_view white = "#ffffff";
// The raised surfaces (buttons, menus), their hover and the step above that.
inline constexpr std::string_view surface = "#1d2a23";
inline constexpr std::string_view surface_hover = "#26322b";
inline constexpr std::string_view surface_high = "#34433a";
// Disabled text, readable (at least 4.5:1) on every button colour faded as below.
inline constexpr std::string_view text_disabled = "#b4c2ba";
// A disabled button's colour lies this far from its own colour towards what is behind it.
inline constexpr double disabled_fade = 0.55;

inline constexpr std::string_view frame_fg = "#151c18";
inline constexpr std::string_view frame_border = surface_hover;
inline constexpr int frame_corner_radius = 6;

inline constexpr std::string_view button_fg = surface;
inline constexpr std::string_view button_hover = surface_hover;
inline constexpr std::string_view button_border = surface_high;
inline constexpr int button_width = 140;
inline constexpr int button_height = 28;
inline constexpr int button_corner_radius = 6;
// Space between a button's image and its text.
inline constexpr int button_image_spacing = 6;
// Space kept free left and right of a button's contents when it grows to fit them.
inline constexpr int button_padding = 10;

// The recording dot.
inline constexpr std::string_view dot_color = "#dc2626";

inline constexpr std::string_view accent = "#16a34a";
inline constexpr std::string_view accent_hover = "#15803d";

inline constexpr std::string_view segmented_fg = surface;
inline constexpr std::string_view segmented_unselected_hover = surface_hover;
inline constexpr int segmented_border = 3;

inline constexpr std::string_view switch_off = "#3a443e";
inline constexpr std::string_view switch_knob = text;
inline constexpr std::string_view switch_knob_hover = white;
inline constexpr int switch_width = 36;
inline constexpr int switch_height = 18;

inline constexpr std::string_view checkbox_border = "#5b6a62";
inline constexpr std::string_view checkmark = white;
inline constexpr int checkbox_size = 22;
inline constexpr int checkbox_corner_radius = 6;
inline constexpr int checkbox_border_width = 2;

// Space between a switch or check box and its text.
inline constexpr int toggle_text_spacing = 8;

inline constexpr std::string_view menu_fg = surface;
inline constexpr std::string_view menu_button = surface_hover;
inline constexpr std::string_view menu_button_hover = surface_high;
inline constexpr std::string_view dropdown_fg = surface;
inline constexpr std::string_view dropdown_hover = surface_high;
inline constexpr std::string_view dropdown_border = "#4b5a52";
inline constexpr int menu_arrow_area = 28;

}  // namespace theme
}  // namespace tq_ravik::ui
