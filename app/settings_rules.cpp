/*
 * Text and index rules that work from their arguments alone and keep no state. The shortening that
 * makes a window's menu entry is applied again when an entry is traced back to its full title, so
 * both directions agree.
 */
#include "app/settings_rules.h"

#include <algorithm>

#include "core/text.h"

namespace tq_ravik {
namespace {

// A shortened text stays within this limit too: the ellipsis plus at most 34 + 1 characters makes
// 36.
constexpr std::size_t DIR_WHOLE = 36;
constexpr std::size_t DIR_TAIL = 34;

}  // namespace

std::string monitor_entry(std::size_t index, const ravik_core::Monitor& m) {
  return "Ekran " + std::to_string(index + 1) + (m.primary ? " (əsas)" : "") + " — " +
         std::to_string(m.w) + "×" + std::to_string(m.h);
}

std::size_t monitor_choice(std::size_t stored, std::size_t count) {
  // Zero is tested first because count - 1 would wrap round in an unsigned type; stored 5 with
  // count 2 gives 1.
  return count == 0 ? 0 : std::min(stored, count - 1);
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

}  // namespace tq_ravik
