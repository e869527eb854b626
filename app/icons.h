// The small line icons on the buttons, drawn by the program itself so that no symbol that a
// system font lacks ever shows up as an empty box.
#pragma once

#include <memory>
#include <string_view>

#include "app/ui/image.h"

namespace tq_ravik {

// An icon of `kind` ("rec", "play", "folder", "copy", "trash", "wa") in `color` ("#rrggbb"),
// shown at size × size units: a 64 × 64 antialiased drawing with 6-pixel strokes, resized
// with Lanczos to 2 × size pixels square. Any other kind gives a fully transparent picture.
// Null when the drawing library cannot be used (the button then shows its text alone).
// Throws std::invalid_argument for a colour it does not understand.
std::shared_ptr<ui::Image> icon_img(std::string_view kind, std::string_view color, int size = 18);

}  // namespace tq_ravik
