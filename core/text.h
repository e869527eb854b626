// Text helpers: decoding what child processes write, and cutting texts by characters (code
// points), never by bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravik_core {

// The bytes read as UTF-8, every invalid sequence replaced by U+FFFD: one replacement for
// each maximal part of a sequence that could have begun a valid character (the common
// decoders' rule), so "\xE2\x82" gives one U+FFFD and "\xFF\xFE" two. Line ends stay as they are.
std::string decode_utf8(std::string_view bytes);

// Whether the bytes are valid UTF-8 (no surrogates, nothing above U+10FFFF, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The number of characters of valid UTF-8 text.
std::size_t char_count(std::string_view utf8);

// The first / last `n` characters of valid UTF-8 text (all of it when it is shorter).
std::string first_chars(std::string_view utf8, std::size_t n);
std::string last_chars(std::string_view utf8, std::size_t n);

// Valid UTF-8 text as UTF-16 code units (characters beyond U+FFFF take two).
std::u16string utf16(std::string_view utf8);

}  // namespace ravik_core
