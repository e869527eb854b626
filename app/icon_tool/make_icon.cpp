// Build-time tool: writes the program icon file tq_ravik.ico, drawn by the program's own
// drawing code at the sizes Windows asks for (title bar, taskbar, Explorer's views).
//
//   ravik_make_icon OUTPUT.ico
#include <cstdio>
#include <exception>
#include <fstream>
#include <vector>

#include "app/icon_drawing.h"
#include "app/icon_tool/ico_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  try {
    std::vector<tq_ravik::tk::Pixels> pictures;
    for (int side : {16, 24, 32, 48, 64, 256})
      pictures.push_back(tq_ravik::draw_program_icon(side));
    const std::string bytes = tq_ravik::ico_file(pictures);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
    return 1;
  }
  return 0;
}
