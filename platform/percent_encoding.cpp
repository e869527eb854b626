/*
 * Escapes bytes for URLs one at a time; file_url puts the scheme before the encoded path, whose
 * slashes stay.
 */
#include "platform/percent_encoding.h"

namespace platform {
namespace {

bool kept_as_is(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == '~' || c == '/';
}

}  // namespace

std::string percent_encode(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Where char is signed, byte 0xC9 would be negative and index before HEX; unsigned, it splits
    // into 12 and 9, giving "%C9".
    auto c = static_cast<unsigned char>(ch);
    if (kept_as_is(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  return out;
}

std::string file_url(std::string_view absolute_path) {
  return "file://" + percent_encode(absolute_path);
}

}  // namespace platform
