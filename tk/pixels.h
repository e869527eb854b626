// A picture in memory, as the program draws it and Tk photo images take it. Needs no Tcl.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq_ravik::tk {

// A picture in memory: width × height pixels, 4 bytes each (red, green, blue, alpha), rows
// top to bottom, colours not premultiplied by alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* at(int x, int y) const {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

}  // namespace tq_ravik::tk
