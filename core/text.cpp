/*
 * Checks and repairs UTF-8 one sequence at a time, and measures, cuts or converts text that is
 * already valid. decode_utf8 and is_valid_utf8 step through the bytes with valid_length_at, which
 * gets the limits for the second byte from rule_for. The other functions do no such check: they
 * find characters by their lead bytes alone and rely on valid input.
 */
#include "core/text.h"

#include <cstdint>

namespace ravik_core {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

bool is_continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// Length of the sequence that `lead` begins and the allowed range of its second byte
// (the narrower ranges exclude overlong forms, surrogates and code points past U+10FFFF).
struct LeadRule {
  int length;  // 0: the byte cannot begin a sequence
  unsigned char second_min;
  unsigned char second_max;
};

// Continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up end at length 0. ASCII would too, so
// the caller deals with it first.
LeadRule rule_for(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // Must come before the next test, whose range includes 0xED and would let surrogates such as ED
  // A0 80 through.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from `i` form one valid character; 0 when they do not, with `invalid_length`
// set to the maximal part that is replaced by one U+FFFD (at least 1).
std::size_t valid_length_at(std::string_view s, std::size_t i, std::size_t& invalid_length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  LeadRule rule = rule_for(lead);
  if (rule.length == 0) return 0;
  std::size_t j = i + 1;
  if (j >= s.size()) return 0;
  auto second = static_cast<unsigned char>(s[j]);
  // invalid_length is still 1, so the byte that did not fit is looked at again as a possible lead:
  // E2 41 gives one replacement, then "A".
  if (second < rule.second_min || second > rule.second_max) return 0;
  for (++j; j < i + static_cast<std::size_t>(rule.length); ++j) {
    if (j >= s.size() || !is_continuation(static_cast<unsigned char>(s[j]))) {
      // The bytes before j did fit and are replaced together: for E2 82 at the end of the text
      // this is 2.
      invalid_length = j - i;
      return 0;
    }
  }
  return static_cast<std::size_t>(rule.length);
}

}  // namespace

std::string decode_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t invalid_length = 1;
    std::size_t n = valid_length_at(bytes, i, invalid_length);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(REPLACEMENT);
      i += invalid_length;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t invalid_length = 1;
    std::size_t n = valid_length_at(bytes, i, invalid_length);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8)
    if (!is_continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

std::string first_chars(std::string_view utf8, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(utf8[i]))) continue;
    // Cutting at the lead byte of the character after the nth keeps the nth one's continuation
    // bytes.
    if (seen == n) return std::string(utf8.substr(0, i));
    ++seen;
  }
  return std::string(utf8);
}

std::string last_chars(std::string_view utf8, std::size_t n) {
  // Without this, ++seen would never equal 0 and the whole text would come back.
  if (n == 0) return std::string();
  std::size_t seen = 0;
  for (std::size_t i = utf8.size(); i-- > 0;) {
    if (is_continuation(static_cast<unsigned char>(utf8[i]))) continue;
    if (++seen == n) return std::string(utf8.substr(i));
  }
  return std::string(utf8);
}

std::u16string utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask drops the length bits of the lead: for three bytes it is 0xFF >> 4 = 0x0F, so E2
    // leaves 2.
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
      code =
          (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (code >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten, 0x200, give
      // DE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

}  // namespace ravik_core
