/*
 * Checks the UTF-8 helpers against literal strings: decoding that puts U+FFFD in place of invalid
 * bytes, the validity test, counting and cutting by characters from either end, and conversion to
 * UTF-16. Decoding and validity share one table, because a text counts as valid exactly when
 * decoding leaves it unchanged.
 */
#include <gtest/gtest.h>

#include "core/text.h"

using namespace ravik_core;

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, ReplacesEachInvalidPartOnce) {
  EXPECT_EQ(decode_utf8(GetParam().bytes), GetParam().text);
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().bytes == GetParam().text);
}

// A sequence that begins well and breaks off gets one replacement: E2 82 before "z" gives one.
// Where the second byte can't follow the lead, every byte is replaced alone: 80 may not follow E0,
// so E0 80 AF gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUtf8,
    testing::Values(DecodeCase{"ascii_and_line_ends", "a\r\nb\n", "a\r\nb\n"},
                    DecodeCase{"azerbaijani", "Kiçiltmək ə ş ı", "Kiçiltmək ə ş ı"},
                    DecodeCase{"four_byte", "x\xF0\x9F\x8E\xA5y", "x\xF0\x9F\x8E\xA5y"},
                    DecodeCase{"lone_continuation", "a\x80z", "a" + FFFD + "z"},
                    DecodeCase{"two_bad_bytes", "\xFF\xFE", FFFD + FFFD},
                    DecodeCase{"truncated_three_byte", "\xE2\x82z", FFFD + "z"},
                    DecodeCase{"truncated_at_end", "ok\xE2\x82", "ok" + FFFD},
                    DecodeCase{"overlong_slash", "\xC0\xAF", FFFD + FFFD},
                    DecodeCase{"overlong_three_byte", "\xE0\x80\xAF", FFFD + FFFD + FFFD},
                    DecodeCase{"surrogate", "\xED\xA0\x80", FFFD + FFFD + FFFD},
                    DecodeCase{"beyond_10FFFF", "\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
                    DecodeCase{"lead_then_ascii", "\xC3(", FFFD + "("},
                    DecodeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutByCharacters, CountsCharactersNotBytes) {
  const std::string text = "aəb🎥c";  // 5 characters, 1+2+1+4+1 bytes
  EXPECT_EQ(char_count(text), 5u);
  EXPECT_EQ(last_chars(text, 3), "b🎥c");
  EXPECT_EQ(last_chars(text, 4), "əb🎥c");
  EXPECT_EQ(last_chars(text, 5), text);
  EXPECT_EQ(last_chars(text, 800), text);
  EXPECT_EQ(last_chars(text, 0), "");
  EXPECT_EQ(first_chars(text, 2), "aə");
  EXPECT_EQ(first_chars(text, 4), "aəb🎥");
  EXPECT_EQ(first_chars(text, 200), text);
  EXPECT_EQ(first_chars(text, 0), "");
}

// Characters 200 to 999 remain. A cut at 800 bytes would keep only about 533 of them.
TEST(CutByCharacters, LongTextKeepsExactlyTheTail) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += (i % 2 ? "ə" : "x");
  std::string tail = last_chars(text, 800);
  EXPECT_EQ(char_count(tail), 800u);
  EXPECT_EQ(tail, text.substr(text.size() - 1200));  // 400 × "ə" (2 bytes) + 400 × "x"
}

TEST(Utf16, BmpAndSupplementaryCharacters) {
  EXPECT_EQ(utf16("C:\\ə"), u"C:\\ə");
  // U+1F3A5 less 0x10000 is 0xF3A5: its upper bits 0x3C are added to 0xD800, its lower ten bits
  // 0x3A5 to 0xDC00.
  EXPECT_EQ(utf16("🎥"), std::u16string({char16_t(0xD83C), char16_t(0xDFA5)}));
  EXPECT_EQ(utf16(""), u"");
}

}  // namespace
