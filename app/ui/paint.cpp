/*
 * Draws antialiased shapes with cairo and resizes pictures; both end as RGBA bytes with straight,
 * not premultiplied, colour. A Painter collects shapes in call order on one surface, and pixels()
 * converts the result. Resizing needs no Painter: it filters across and then down, with weights
 * worked out once per direction.
 */
#include "app/ui/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tq_ravik::ui {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Cairo's ARGB32 pixels are native 32-bit words with alpha in the top byte, so shifts work in
// either byte order. The stride is in bytes and can exceed width * 4, so each row is located
// through it.
tk::Pixels from_premultiplied(const std::uint32_t* words, int width, int height, int stride) {
  tk::Pixels out{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<const std::uint8_t*>(words) + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t w = row[x];
      std::uint32_t a = w >> 24;
      std::uint8_t* p = out.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      auto straight = [a](std::uint32_t c) -> std::uint8_t {
        if (a == 0) return 0;
        // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
      };
      p[0] = straight((w >> 16) & 0xff);
      p[1] = straight((w >> 8) & 0xff);
      p[2] = straight(w & 0xff);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

}  // namespace

// Accepts "#" with 1, 2 or 4 hex digits per channel and throws for anything else, colour names
// included. For an empty text `digits` wraps round, but the emptiness test comes first and rejects
// it.
Color parse_color(std::string_view text) {
  size_t digits = text.size() - 1;
  bool valid = !text.empty() && text[0] == '#' && (digits == 3 || digits == 6 || digits == 12);
  for (size_t i = 1; valid && i < text.size(); ++i) valid = hex_digit(text[i]) >= 0;
  if (!valid) throw std::invalid_argument("not a colour: \"" + std::string(text) + "\"");
  size_t per = digits / 3;
  auto channel = [&](size_t index) {
    double value = 0;
    for (size_t i = 0; i < per; ++i) value = value * 16 + hex_digit(text[1 + index * per + i]);
    // Dividing by the largest value makes the forms agree: "#f80" has green 8/15, "#ff8800"
    // 136/255, both about 0.533.
    return value / (std::pow(16.0, static_cast<double>(per)) - 1);
  };
  return Color{channel(0), channel(1), channel(2), 1.0};
}

std::string mix_colors(std::string_view from, std::string_view to, double t) {
  const Color a = parse_color(from), b = parse_color(to);
  auto channel = [t](double x, double y) {
    return static_cast<int>(std::lround((x + (y - x) * t) * 255));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(a.r, b.r), channel(a.g, b.g),
                channel(a.b, b.b));
  return text;
}

Painter::Painter(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)),
      cr_(cairo_create(surface_.get())) {
  // Cairo reports failure through a status, and a context made on a failed surface carries its
  // error, so one check covers both.
  if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cairo could not create a picture");
  cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_BEST);
}

void Painter::set_color(const Color& color) {
  cairo_set_source_rgba(cr(), color.r, color.g, color.b, color.a);
}

// Only lays the path; the caller fills it or clips to it. The radius is held to half the shorter
// side: 15 on a 40 x 20 box becomes 10. Cairo joins the four arcs with straight lines.
void Painter::rounded_rect(double x0, double y0, double x1, double y1, double r) {
  r = std::max(0.0, std::min({r, (x1 - x0) / 2, (y1 - y0) / 2}));
  cairo_t* c = cr();
  cairo_new_sub_path(c);
  cairo_arc(c, x1 - r, y0 + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(c, x1 - r, y1 - r, r, 0, std::numbers::pi / 2);
  cairo_arc(c, x0 + r, y1 - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(c, x0 + r, y0 + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(c);
}

void Painter::rounded_box(double x0, double y0, double x1, double y1, double r, const Color& fill,
                          double border_width, const Color& border) {
  if (border_width > 0) {
    rounded_rect(x0, y0, x1, y1, r);
    set_color(border);
    cairo_fill(cr());
    x0 += border_width;
    y0 += border_width;
    x1 -= border_width;
    y1 -= border_width;
    // Taking the border off the radius keeps the ring equally thick round the corners: radius 8
    // with border 2 leaves 6 inside.
    r = std::max(0.0, r - border_width);
    // The border has used up the whole box, so there is no inside to fill.
    if (x1 <= x0 || y1 <= y0) return;
  }
  rounded_rect(x0, y0, x1, y1, r);
  set_color(fill);
  // The inside replaces the border colour under it, so a transparent inside stays clear.
  cairo_set_operator(cr(), CAIRO_OPERATOR_SOURCE);
  cairo_fill(cr());
  cairo_set_operator(cr(), CAIRO_OPERATOR_OVER);
}

// Colours only what is clear or partly clear, so antialiased edges blend into it. It belongs after
// the shapes, because a later rounded_box() with a transparent inside would cut through it.
void Painter::put_behind(const Color& color) {
  cairo_set_operator(cr(), CAIRO_OPERATOR_DEST_OVER);
  set_color(color);
  cairo_paint(cr());
  cairo_set_operator(cr(), CAIRO_OPERATOR_OVER);
}

tk::Pixels Painter::pixels() const {
  // Cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(surface_.get());
  const auto* data =
      reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_.get()));
  return from_premultiplied(data, width_, height_, cairo_image_surface_get_stride(surface_.get()));
}

namespace {

double sinc(double x) {
  // The limit at zero, where the formula would divide 0 by 0.
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos3(double x) {
  return std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

// Weights of one output pixel: which source pixels, and how much each counts.
struct Taps {
  // weights[k] belongs to source pixel first + k.
  int first = 0;
  std::vector<double> weights;
};

// Shrinking stretches the kernel over all source pixels under one target pixel; enlarging
// interpolates between neighbours. Weights are cut at the picture's edge and normalised.
std::vector<Taps> lanczos_taps(int in, int out) {
  // Going from 100 to 50 pixels, scale and stretch are 2 and support is 6; output pixel 0 has its
  // centre at 1 and takes source pixels 0 to 7. When enlarging, stretch stays 1 and support 3.
  double scale = static_cast<double>(in) / out;
  double stretch = std::max(scale, 1.0);
  double support = 3 * stretch;
  std::vector<Taps> taps(static_cast<size_t>(out));
  for (int o = 0; o < out; ++o) {
    // The half pixel maps middles onto middles, so the picture does not shift.
    double centre = (o + 0.5) * scale;
    int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    int last = std::min(in - 1, static_cast<int>(std::ceil(centre + support)));
    Taps& t = taps[static_cast<size_t>(o)];
    t.first = first;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
      double w = lanczos3((i + 0.5 - centre) / stretch);
      t.weights.push_back(w);
      sum += w;
    }
    // Weights summing to 1 keep an even area at its value, also at the edges, where fewer pixels
    // contribute.
    if (sum != 0)
      for (double& w : t.weights) w /= sum;
  }
  return taps;
}

}  // namespace

tk::Pixels resize_lanczos(const tk::Pixels& source, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  tk::Pixels out{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)};
  // An empty source gives a fully clear picture of the requested size.
  if (width == 0 || height == 0 || source.width <= 0 || source.height <= 0) return out;

  // Premultiplied floating point, so that colour and coverage are filtered alike and the
  // colour of a one-colour shape survives the ringing of the filter exactly.
  const int sw = source.width, sh = source.height;
  std::vector<double> pre(static_cast<size_t>(sw) * sh * 4);
  for (size_t i = 0; i < pre.size() / 4; ++i) {
    double a = source.rgba[i * 4 + 3] / 255.0;
    for (int c = 0; c < 3; ++c) pre[i * 4 + c] = source.rgba[i * 4 + c] / 255.0 * a;
    pre[i * 4 + 3] = a;
  }

  std::vector<Taps> across = lanczos_taps(sw, width);
  // Already as wide as the result but still as high as the source; the second pass reduces the
  // height.
  std::vector<double> rows(static_cast<size_t>(width) * sh * 4, 0.0);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < width; ++x) {
      const Taps& t = across[static_cast<size_t>(x)];
      double* dst = &rows[(static_cast<size_t>(y) * width + x) * 4];
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const double* src = &pre[(static_cast<size_t>(y) * sw + t.first + k) * 4];
        for (int c = 0; c < 4; ++c) dst[c] += src[c] * t.weights[k];
      }
    }
  }

  std::vector<Taps> down = lanczos_taps(sh, height);
  for (int y = 0; y < height; ++y) {
    const Taps& t = down[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      double v[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const double* src = &rows[((t.first + k) * static_cast<size_t>(width) + x) * 4];
        for (int c = 0; c < 4; ++c) v[c] += src[c] * t.weights[k];
      }
      std::uint8_t* dst = out.rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
      double a = std::clamp(v[3], 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        // The filter's negative weights can push sums out of range. Colour is divided by the
        // unclamped alpha, which overshoots alike: 0.525 over 1.05 is still 0.5. Near zero alpha
        // the quotient would be noise, so the colour becomes 0.
        double straight = v[3] > 1e-6 ? std::clamp(v[c] / v[3], 0.0, 1.0) : 0.0;
        dst[c] = static_cast<std::uint8_t>(std::lround(a > 0 ? straight * 255 : 0));
      }
      dst[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return out;
}

}  // namespace tq_ravik::ui
