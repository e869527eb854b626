#include "core/clipboard_block.h"

#include "core/text.h"
#include "platform/folders.h"

namespace ravik_core {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u16(std::vector<std::uint8_t>& out, char16_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

std::vector<std::uint8_t> hdrop_block(const std::string& path) {
  constexpr std::uint32_t HEADER_SIZE = 20;
  const std::u16string name = utf16(platform::full_path(path));
  std::vector<std::uint8_t> block;
  block.reserve(HEADER_SIZE + 2 * name.size() + 4);
  put_u32(block, HEADER_SIZE);  // pFiles: the list follows the header
  put_u32(block, 0);            // pt.x
  put_u32(block, 0);            // pt.y
  put_u32(block, 0);            // fNC
  put_u32(block, 1);            // fWide: the names are UTF-16
  for (char16_t unit : name) put_u16(block, unit);
  put_u16(block, 0);  // ends the name
  put_u16(block, 0);  // ends the list
  return block;
}

}  // namespace ravik_core
