/*
 * Draws an icon at twice its shown size, 36 pixels for 18, as a shared image.
 */
#include "app/icons.h"

#include "app/icon_drawing.h"

namespace tq_ravik {

std::shared_ptr<ui::Image> icon_img(std::string_view kind, std::string_view color, int size) {
  tk::Pixels picture = draw_icon(kind, color, 2 * size);
  return std::make_shared<ui::Image>(picture, picture, size, size);
}

}  // namespace tq_ravik
