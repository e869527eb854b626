// Windows icon files (.ico): several square pictures of one icon in one file.
#pragma once

#include <string>
#include <vector>

#include "tk/pixels.h"

namespace tq_ravik {

// The bytes of an .ico file holding `pictures`, each square and at most 256 pixels: those
// below 256 as 32-bit bitmaps with alpha (what every Windows version and resource compiler
// reads), a 256-pixel one as PNG (Windows Vista and later), which keeps the file small.
std::string ico_file(const std::vector<tk::Pixels>& pictures);

}  // namespace tq_ravik
