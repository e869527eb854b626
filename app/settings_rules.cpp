#include "app/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/text.h"

namespace tq_ravik {
namespace {

constexpr std::size_t DIR_WHOLE = 36;
constexpr std::size_t DIR_TAIL = 34;

// The whole number a text spells (blanks around it, an optional sign, decimal digits), or
// nothing. Values beyond the int64 range are held at its ends.
std::optional<std::int64_t> whole_number(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) return std::nullopt;
  std::size_t end = text.find_last_not_of(blanks) + 1;
  bool negative = false;
  if (text[begin] == '+' || text[begin] == '-') negative = text[begin++] == '-';
  if (begin == end) return std::nullopt;
  std::int64_t n = 0;
  constexpr std::int64_t LIMIT = INT64_MAX / 10 - 1;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n > LIMIT ? LIMIT : n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

// What a stored `monitor` counts as: a whole number, or nothing for a value that is none.
std::optional<std::int64_t> stored_position(const ravik_core::Config& stored) {
  if (stored.is_boolean()) return stored.get<bool>() ? 1 : 0;
  if (stored.is_number_unsigned()) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(stored.get<std::uint64_t>(), INT64_MAX));
  }
  if (stored.is_number_integer()) return stored.get<std::int64_t>();
  if (stored.is_number_float()) {
    double number = std::trunc(stored.get<double>());
    if (!std::isfinite(number)) return std::nullopt;
    return number >= 9.0e18 ? INT64_MAX : number <= -9.0e18 ? INT64_MIN : std::int64_t(number);
  }
  if (stored.is_string()) {
    const std::string& text = stored.get_ref<const std::string&>();
    return text.empty() ? std::optional<std::int64_t>(0) : whole_number(text);
  }
  if (stored.is_null()) return 0;
  return std::nullopt;
}

}  // namespace

std::string monitor_entry(std::size_t index, const ravik_core::Monitor& m) {
  return "Ekran " + std::to_string(index + 1) + (m.primary ? " (əsas)" : "") + " — " +
         std::to_string(m.w) + "×" + std::to_string(m.h);
}

bool truth(const ravik_core::Config& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

std::size_t monitor_choice(const ravik_core::Config& stored, std::size_t count) {
  if (count == 0) return 0;
  std::optional<std::int64_t> position = stored_position(stored);
  if (!position || *position < 0) return 0;
  return std::min(static_cast<std::uint64_t>(*position), static_cast<std::uint64_t>(count - 1));
}

std::string window_entry(const std::string& title) {
  return ravik_core::first_chars(title, WINDOW_ENTRY_CHARS);
}

std::string window_for(const std::string& value, const std::vector<std::string>& titles) {
  if (std::find(titles.begin(), titles.end(), value) != titles.end()) return value;
  auto match = std::find_if(titles.begin(), titles.end(),
                            [&](const std::string& title) { return window_entry(title) == value; });
  return match != titles.end() ? *match : std::string();
}

std::string dir_text(const std::string& out_dir) {
  if (ravik_core::char_count(out_dir) <= DIR_WHOLE) return out_dir;
  // One character more than the tail: a separator just before it keeps its first name whole.
  const std::string tail = ravik_core::last_chars(out_dir, DIR_TAIL + 1);
  const std::size_t separator = tail.find_first_of("/\\");
  if (separator == std::string::npos) return "…" + ravik_core::last_chars(out_dir, DIR_TAIL);
  return "…" + tail.substr(separator);
}

std::string stored_text(const ravik_core::Config& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace tq_ravik
