/*
 * Builds a Windows icon in memory. Each picture is first encoded into its own byte string, because
 * the directory at the front states every image's length and offset. Side 256 goes through cairo's
 * PNG writer, smaller ones become uncompressed bitmaps. The directory is then written and the
 * images follow it in the same order.
 */
#include "app/icon_tool/ico_file.h"

#include <cairo.h>

#include <cstdint>
#include <stdexcept>

namespace tq_ravik {

namespace {

// Low byte first whatever the host's byte order: 0x0128 becomes 28 01. Bits above the sixteenth
// are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A BITMAPINFOHEADER image: colour rows bottom up in blue, green, red, alpha, then the
// one-bit AND mask (all clear: the alpha channel decides), rows padded to 32 bits.
std::string bitmap_entry(const tk::Pixels& p) {
  std::string out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(p.width));
  put32(out, static_cast<std::uint32_t>(2 * p.height));  // colour rows and mask rows
  put16(out, 1);
  put16(out, 32);
  put32(out, 0);  // BI_RGB
  // One bit per pixel, rounded up to whole 32-bit words: a width of 48 gives 2 words, so 8 bytes.
  const std::uint32_t mask_row = ((static_cast<std::uint32_t>(p.width) + 31) / 32) * 4;
  put32(out, static_cast<std::uint32_t>(p.width * p.height * 4) + mask_row * p.height);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.at(x, y);
      out += static_cast<char>(px[2]);
      out += static_cast<char>(px[1]);
      out += static_cast<char>(px[0]);
      out += static_cast<char>(px[3]);
    }
  }
  out.append(static_cast<std::size_t>(mask_row) * p.height, '\0');
  return out;
}

// Cairo may deliver the PNG in several pieces, so each call appends to the string behind
// `closure`.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string png_entry(const tk::Pixels& p) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < p.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.at(x, y);
      const std::uint32_t a = px[3];
      // Cairo's ARGB32 wants colour multiplied by alpha, here rounded to nearest: 200 at alpha 128
      // gives 25727 / 255 = 100.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(px[0]) << 16) | (pre(px[1]) << 8) | pre(px[2]);
    }
  }
  // Pixels were written behind cairo's back; it must be told before it reads the surface again.
  cairo_surface_mark_dirty(surface);
  std::string out;
  cairo_status_t status = cairo_surface_write_to_png_stream(surface, append_bytes, &out);
  // Released before the status check, so that the throw does not leak the surface.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("PNG: cairo status " + std::to_string(status));
  return out;
}

}  // namespace

std::string ico_file(const std::vector<tk::Pixels>& pictures) {
  std::vector<std::string> images;
  for (const tk::Pixels& p : pictures) {
    // The height equals the width once the first test passes, so checking the width's range covers
    // both.
    if (p.width != p.height || p.width < 1 || p.width > 256)
      throw std::invalid_argument("an icon picture must be square, 1 to 256 pixels");
    images.push_back(p.width == 256 ? png_entry(p) : bitmap_entry(p));
  }
  std::string out;
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // The first image starts after the 6-byte header and 16 bytes per entry: six pictures give 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int side = pictures[i].width;
    out += static_cast<char>(side == 256 ? 0 : side);  // 0 stands for 256
    out += static_cast<char>(side == 256 ? 0 : side);
    out += '\0';  // no palette
    out += '\0';
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace tq_ravik
