#include "app/icons.h"

#include <cairo.h>

#include <numbers>

#include "app/ui/paint.h"

namespace tq_ravik {

namespace {

constexpr int kCanvas = 64;
constexpr double kStroke = 6;

// Outlines lie inside the given box, as a box-drawing library draws them.
void outline_rounded(ui::Painter& p, double x0, double y0, double x1, double y1, double r) {
  const double half = kStroke / 2;
  p.rounded_rect(x0 + half, y0 + half, x1 - half, y1 - half, r);
  cairo_stroke(p.cr());
}

void ellipse_path(ui::Painter& p, double x0, double y0, double x1, double y1) {
  cairo_t* cr = p.cr();
  cairo_save(cr);
  cairo_translate(cr, (x0 + x1) / 2, (y0 + y1) / 2);
  cairo_scale(cr, (x1 - x0) / 2, (y1 - y0) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
}

void polygon_path(ui::Painter& p, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (auto [x, y] : points) {
    if (first)
      cairo_move_to(p.cr(), x, y);
    else
      cairo_line_to(p.cr(), x, y);
    first = false;
  }
}

void draw_kind(ui::Painter& p, std::string_view kind) {
  cairo_t* cr = p.cr();
  const double half = kStroke / 2;
  if (kind == "rec") {
    ellipse_path(p, 12, 12, 52, 52);
    cairo_fill(cr);
  } else if (kind == "play") {
    polygon_path(p, {{18, 10}, {54, 32}, {18, 54}});
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (kind == "folder") {
    outline_rounded(p, 6, 18, 58, 54, 6);
    polygon_path(p, {{6 + half, 22}, {6 + half, 12}, {26, 12}, {32, 18}});
    cairo_stroke(cr);
  } else if (kind == "copy") {
    outline_rounded(p, 20, 6, 58, 44, 6);
    outline_rounded(p, 6, 20, 44, 58, 6);
  } else if (kind == "trash") {
    cairo_rectangle(cr, 16 + half, 18 + half, 32 - kStroke, 40 - kStroke);
    cairo_stroke(cr);
    polygon_path(p, {{8, 14}, {56, 14}});
    cairo_stroke(cr);
    polygon_path(p, {{26, 6}, {38, 6}});
    cairo_stroke(cr);
  } else if (kind == "wa") {
    ellipse_path(p, 6 + half, 6 + half, 58 - half, 58 - half);
    cairo_stroke(cr);
    polygon_path(p, {{10, 58}, {14, 42}, {24, 52}});
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

}  // namespace

std::shared_ptr<ui::Image> icon_img(std::string_view kind, std::string_view color, int size) {
  ui::Color ink = ui::parse_color(color);
  ui::Painter painter(kCanvas, kCanvas);
  painter.set_color(ink);
  cairo_set_line_width(painter.cr(), kStroke);
  cairo_set_line_join(painter.cr(), CAIRO_LINE_JOIN_ROUND);
  draw_kind(painter, kind);
  tk::Pixels picture = ui::resize_lanczos(painter.pixels(), 2 * size, 2 * size);
  return std::make_shared<ui::Image>(picture, picture, size, size);
}

}  // namespace tq_ravik
