/*
 * Checks the exact text that human_size gives for byte counts and fmt_time for seconds, from
 * tables of edge values, and that the process's numeric locale leaves the decimal point alone.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "core/format.h"

using namespace ravik_core;

namespace {

struct SizeCase {
  std::uintmax_t bytes;
  const char* text;
};

class HumanSize : public testing::TestWithParam<SizeCase> {};

TEST_P(HumanSize, Table) {
  EXPECT_EQ(human_size(GetParam().bytes), GetParam().text);
}

// Whole KB round halves to even: 1536 is 1.5 and gives 2, 2560 is 2.5 and also gives 2. The unit
// is chosen before rounding, so 1048575 stays "1024 KB".
INSTANTIATE_TEST_SUITE_P(
    Table, HumanSize,
    testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1 KB"},
                    SizeCase{1536, "2 KB"}, SizeCase{2560, "2 KB"}, SizeCase{3584, "4 KB"},
                    SizeCase{1048575, "1024 KB"}, SizeCase{1048576, "1.0 MB"},
                    SizeCase{1572864, "1.5 MB"}, SizeCase{1073741823, "1024.0 MB"},
                    SizeCase{1073741824, "1.0 GB"}, SizeCase{1099511627776, "1024.0 GB"},
                    SizeCase{1125899906842624, "1048576.0 GB"}));

TEST(HumanSizeLocale, DecimalPointWhateverTheLocale) {
  // A locale with a decimal comma, when the machine has one; the C locale otherwise.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(human_size(1572864), "1.5 MB");
  // The locale is process-wide, so later tests would inherit it.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

struct TimeCase {
  double seconds;
  const char* text;
};

class FmtTime : public testing::TestWithParam<TimeCase> {};

TEST_P(FmtTime, Table) {
  EXPECT_EQ(fmt_time(GetParam().seconds), GetParam().text);
}

// Fractions are cut, not rounded, and hours never roll into days: 360000 / 3600 = 100.
INSTANTIATE_TEST_SUITE_P(Table, FmtTime,
                         testing::Values(TimeCase{0, "00:00"}, TimeCase{0.9, "00:00"},
                                         TimeCase{59.99, "00:59"}, TimeCase{75, "01:15"},
                                         TimeCase{3599.9, "59:59"}, TimeCase{3600, "1:00:00"},
                                         TimeCase{3725, "1:02:05"}, TimeCase{36000, "10:00:00"},
                                         TimeCase{360000, "100:00:00"}));

}  // namespace
