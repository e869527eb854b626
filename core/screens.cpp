/*
 * Turns the platform's raw monitor and window enumerations into the lists offered for recording.
 * monitors() and windows_list() fetch an enumeration and hand it to monitor_list() and
 * window_titles(), which hold the rules and work from their argument alone. Titles are trimmed by
 * Unicode code point first, so the later comparisons see the text without its outer white space.
 */
#include "core/screens.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <tuple>

#include "core/constants.h"

namespace ravik_core {
namespace {

// Titles that belong to the desktop itself or to a settings window.
constexpr std::array<std::string_view, 3> LEFT_OUT_TITLES = {"Program Manager", "Settings",
                                                             "Ayarlar"};

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence at text[at], with its length; a length of 0
// for anything else.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {0, 0};
  if (length == 1) return {lead, 1};
  // Keeps the lead byte's payload bits: for length 3 the mask is 0x0f, so E3 80 80 starts from 3
  // and ends as U+3000.
  char32_t c = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return {0, 0};
    c = (c << 6) | (byte(at + i) & 0x3f);
  }
  return {c, length};
}

// The text without white space (any Unicode white-space character) at either end.
std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, length] = decode_at(text, begin);
    // An undecodable byte counts as text and stays; its length of 0 would also keep this loop from
    // advancing.
    if (length == 0 || !is_unicode_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes to reach a possible lead byte.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) {
      --start;
    }
    auto [c, length] = decode_at(text, start);
    // The sequence must end exactly at `end`: in 20 80 the space decodes with length 1, not 2, so
    // nothing is cut.
    if (length != end - start || !is_unicode_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::vector<Monitor> monitor_list(const std::vector<platform::RawMonitor>& found) {
  std::vector<Monitor> list;
  for (const platform::RawMonitor& m : found) list.push_back({m.x, m.y, m.w, m.h, m.primary});
  std::stable_sort(list.begin(), list.end(), [](const Monitor& a, const Monitor& b) {
    // false sorts before true, hence the negated flag puts the primary monitor first.
    return std::tuple(!a.primary, a.x, a.y) < std::tuple(!b.primary, b.x, b.y);
  });
  if (list.empty()) list.push_back({0, 0, 1920, 1080, true});
  return list;
}

std::vector<std::string> window_titles(const std::vector<platform::RawWindow>& found) {
  std::vector<std::string> titles;
  std::set<std::string> seen;
  for (const platform::RawWindow& window : found) {
    if (!window.visible || window.minimised) continue;
    std::string title = trim_unicode(window.title);
    if (title.empty() || seen.count(title)) continue;
    if (std::find(LEFT_OUT_TITLES.begin(), LEFT_OUT_TITLES.end(), title) != LEFT_OUT_TITLES.end())
      continue;
    if (title.starts_with(APP_NAME)) continue;
    // Must come before the move, which leaves `title` unspecified.
    seen.insert(title);
    titles.push_back(std::move(title));
  }
  // Cut after filtering, so skipped windows take up no places and the earliest enumerated titles
  // stay.
  if (titles.size() > MAX_WINDOWS) titles.resize(MAX_WINDOWS);
  return titles;
}

std::vector<Monitor> monitors() {
  return monitor_list(platform::enumerate_monitors());
}

std::vector<std::string> windows_list() {
  return window_titles(platform::enumerate_windows());
}

}  // namespace ravik_core
