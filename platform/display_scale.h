// How large the display's pixels are: the factor by which the widget layer scales its sizes.
#pragma once

#include <cstdint>

namespace platform {

// Makes the process DPI-aware (per monitor where the system offers it), so that window sizes
// and positions are physical pixels. Call once, before the first window is created. Does
// nothing on X11, where pixels are always physical.
void make_dpi_aware();

// The scale factor of the display that shows `native_window` (a native window handle, 0 for
// the primary display): its DPI divided by 96. On X11 the Xft.dpi resource divided by 96 when
// it is set, else 1 (the convention desktop toolkits follow), looked up as the font renderer
// does (the server's resources, then the file XENVIRONMENT names). Never less than 0.5.
double display_scale(std::uintptr_t native_window = 0);

}  // namespace platform
