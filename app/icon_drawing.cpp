/*
 * Draws the program's small pictures with cairo on a 64 by 64 grid. Button icons are painted in
 * one colour at that size and then resampled; the program icon scales the grid first and is
 * painted at its final size, so its lines can keep a minimum width in pixels. The ellipse and
 * polygon helpers only add a path, which the caller then strokes or fills.
 */
#include "app/icon_drawing.h"

#include <cairo.h>

#include <algorithm>
#include <initializer_list>
#include <numbers>
#include <utility>

#include "app/palette.h"
#include "app/ui/paint.h"

namespace tq_ravik {

namespace {

constexpr int CANVAS = 64;
constexpr double STROKE = 6;

// Outlines lie inside the given box, as a box-drawing library draws them.
void outline_rounded(ui::Painter& p, double x0, double y0, double x1, double y1, double r) {
  // A stroke is centred on its path, so the path moves in by half the width: a box from 6 to 58
  // gives a path from 9 to 55 and ink from 6 to 58.
  const double half = STROKE / 2;
  p.rounded_rect(x0 + half, y0 + half, x1 - half, y1 - half, r);
  cairo_stroke(p.cr());
}

void ellipse_path(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_save(cr);
  cairo_translate(cr, (x0 + x1) / 2, (y0 + y1) / 2);
  cairo_scale(cr, (x1 - x0) / 2, (y1 - y0) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  // The scale is undone before the caller strokes, so the line keeps an even width; the path
  // itself survives the restore.
  cairo_restore(cr);
}

void polygon_path(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (auto [x, y] : points) {
    if (first)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
    first = false;
  }
}

// The handset inside the chat bubble: a curved grip with a pad at each end, earpiece at the
// upper left and mouthpiece at the lower right, as the chat app's own mark shows it.
void handset(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_line_width(cr, 5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, 23, 22);
  cairo_curve_to(cr, 22, 33, 30, 41, 42, 42);
  cairo_stroke(cr);
  // With the origin at the grip's end, the pad turns about that point; the restore returns to the
  // grid before the second pad is placed.
  cairo_translate(cr, 23, 22);
  cairo_rotate(cr, -std::numbers::pi / 10);
  cairo_rectangle(cr, -5, -6, 10, 8);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, 42, 42);
  cairo_rotate(cr, std::numbers::pi / 2.6);
  cairo_rectangle(cr, -5, -6, 10, 8);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A kind that matches no branch adds no ink and raises no error.
void draw_kind(ui::Painter& p, std::string_view kind) {
  cairo_t* cr = p.cr();
  const double half = STROKE / 2;
  if (kind == "rec") {
    ellipse_path(cr, 12, 12, 52, 52);
    cairo_fill(cr);
  } else if (kind == "play") {
    polygon_path(cr, {{18, 10}, {54, 32}, {18, 54}});
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (kind == "folder") {
    outline_rounded(p, 6, 18, 58, 54, 6);
    polygon_path(cr, {{6 + half, 22}, {6 + half, 12}, {26, 12}, {32, 18}});
    cairo_stroke(cr);
  } else if (kind == "copy") {
    outline_rounded(p, 20, 6, 58, 44, 6);
    outline_rounded(p, 6, 20, 44, 58, 6);
  } else if (kind == "trash") {
    cairo_rectangle(cr, 16 + half, 18 + half, 32 - STROKE, 40 - STROKE);
    cairo_stroke(cr);
    polygon_path(cr, {{8, 14}, {56, 14}});
    cairo_stroke(cr);
    polygon_path(cr, {{26, 6}, {38, 6}});
    cairo_stroke(cr);
  } else if (kind == "wa") {
    ellipse_path(cr, 6 + half, 6 + half, 58 - half, 58 - half);
    cairo_stroke(cr);
    polygon_path(cr, {{10, 58}, {14, 42}, {24, 52}});
    cairo_close_path(cr);
    cairo_fill(cr);
    handset(cr);
  }
}

}  // namespace

tk::Pixels draw_icon(std::string_view kind, std::string_view color, int pixels) {
  ui::Color ink = ui::parse_color(color);
  ui::Painter painter(CANVAS, CANVAS);
  painter.set_color(ink);
  cairo_set_line_width(painter.cr(), STROKE);
  cairo_set_line_join(painter.cr(), CAIRO_LINE_JOIN_ROUND);
  draw_kind(painter, kind);
  return ui::resize_lanczos(painter.pixels(), pixels, pixels);
}

tk::Pixels draw_program_icon(int pixels) {
  ui::Painter painter(pixels, pixels);
  cairo_t* cr = painter.cr();
  // Drawn on the 64 × 64 grid of the button icons, scaled to the size asked for.
  const double unit = pixels / 64.0;
  cairo_scale(cr, unit, unit);
  // One pixel is 1/unit grid units, so the border is at least a pixel wide: at 16 pixels unit is
  // 0.25 and the border 4 units, at 64 it is 1.5.
  const double border = std::max(1.0 / unit, 1.5);
  painter.rounded_box(1, 1, 63, 63, 14, ui::parse_color(PANEL), border,
                      ui::parse_color(PANEL_BORDER));
  painter.set_color(ui::parse_color(TXT));
  // Five units make 1.25 pixels at size 16, so the minimum takes over only below that.
  cairo_set_line_width(cr, std::max(1.25 / unit, 5.0));
  ellipse_path(cr, 13, 13, 51, 51);
  cairo_stroke(cr);
  painter.set_color(ui::parse_color(RED));
  ellipse_path(cr, 21, 21, 43, 43);
  cairo_fill(cr);
  return painter.pixels();
}

}  // namespace tq_ravik
