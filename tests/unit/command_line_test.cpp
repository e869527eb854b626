/*
 * Checks how single arguments are quoted for a Windows command line, and how a whole list is
 * quoted and joined with blanks.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

struct QuoteCase {
  const char* name;
  std::string arg;
  std::string quoted;
};

class QuoteWindowsArg : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteWindowsArg, CRunTimeRule) {
  EXPECT_EQ(platform::quote_windows_arg(GetParam().arg), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteWindowsArg,
    testing::Values(
        QuoteCase{"plain", "-hide_banner", "-hide_banner"}, QuoteCase{"empty", "", R"("")"},
        QuoteCase{"blank", "Tarvelo videolar", R"("Tarvelo videolar")"},
        QuoteCase{"tab", "a\tb", "\"a\tb\""}, QuoteCase{"quote", R"(say "hi")", R"("say \"hi\"")"},
        QuoteCase{"quote_without_blank", R"(a"b)", R"(a\"b)"},
        QuoteCase{"backslashes_stay_single", R"(C:\Users\Əli\p1.mp4)", R"(C:\Users\Əli\p1.mp4)"},
        QuoteCase{"backslashes_before_quote", R"(a\\"b)", R"(a\\\\\"b)"},
        QuoteCase{"trailing_backslash_with_blank", R"(C:\My Videos\)", R"("C:\My Videos\\")"},
        QuoteCase{"trailing_backslash_without_blank", R"(C:\Videos\)", R"(C:\Videos\)"},
        QuoteCase{"title_with_everything", R"(title=Sənəd "1" \ — Not)",
                  R"("title=Sənəd \"1\" \ — Not")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsCommandLine, JoinsQuotedArgumentsWithBlanks) {
  EXPECT_EQ(platform::windows_command_line(
                {R"(C:\Program Files\ffmpeg.exe)", "-i", "", "title=A \"B\"", "out.mkv"}),
            R"("C:\Program Files\ffmpeg.exe" -i "" "title=A \"B\"" out.mkv)");
}

}  // namespace
