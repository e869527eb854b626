/*
 * Writes byte counts and durations as short text; both functions are pure and keep no state.
 */
#include "core/format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ravik_core {
namespace {

// Fixed-point text with correct rounding (ties to even) and a point as the separator,
// whatever the locale: std::to_chars gives exactly that.
std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so sign, point and the one decimal used
  // here fit easily.
  std::array<char, 400> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                              std::chars_format::fixed, decimals);
  return std::string(buffer.data(), result.ptr);
}

std::string two_digits(long long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", n);
  return text;
}

}  // namespace

std::string human_size(std::uintmax_t n) {
  static constexpr std::array<const char*, 4> UNITS{"B", "KB", "MB", "GB"};
  double value = static_cast<double>(n);
  for (std::size_t i = 0;; ++i) {
    // The unit is chosen before rounding, so 1048575 bytes stay in KB and read "1024 KB". Halves
    // go to even: 1536 bytes (1.5) and 2560 bytes (2.5) both read "2 KB".
    if (value < 1024 || i + 1 == UNITS.size()) return fixed(value, i < 2 ? 0 : 1) + " " + UNITS[i];
    value /= 1024;
  }
}

std::string fmt_time(double s) {
  // Fractions are dropped, not rounded: 3599.9 gives "59:59".
  const long long total = static_cast<long long>(std::trunc(s));
  const long long hours = total / 3600;
  const long long minutes = total % 3600 / 60;
  const long long seconds = total % 60;
  if (hours > 0)
    return std::to_string(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds);
  return two_digits(minutes) + ":" + two_digits(seconds);
}

}  // namespace ravik_core
