// The program's own pictures, drawn with cairo: the line icons of the buttons and the
// program icon. Needs no Tcl/Tk, so the build-time icon maker uses the same drawing.
#pragma once

#include <string_view>

#include "tk/pixels.h"

namespace tq_ravik {

// A button icon of `kind` ("rec", "play", "folder", "copy", "trash", "wa") in `color`
// ("#rrggbb"): drawn on a 64 × 64 canvas with 6-pixel strokes and resized with Lanczos to
// `pixels` square. Any other kind gives a fully transparent picture. Throws
// std::invalid_argument for a colour it does not understand.
tk::Pixels draw_icon(std::string_view kind, std::string_view color, int pixels);

// The program icon, `pixels` square: a record button (a white ring around a red disc) on a
// dark rounded square, drawn at that size so that small sizes stay sharp.
tk::Pixels draw_program_icon(int pixels);

}  // namespace tq_ravik
