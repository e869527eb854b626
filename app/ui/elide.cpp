/*
 * Shortens text by dropping whole characters and measuring each candidate in the given font,
 * longest first, until one fits. When no character can stay, the result is a bare "…", even if
 * that is wider than max_width.
 */
#include "app/ui/elide.h"

#include <string_view>
#include <vector>

#include "app/ui/toolkit.h"

namespace tq_ravik::ui {

namespace {

constexpr std::string_view ELLIPSIS = "…";

// The text split into its UTF-8 characters.
std::vector<std::string_view> characters(std::string_view text) {
  // A character ends where the next byte is not a continuation byte, or at the end of the text,
  // which is why i runs up to size(). "aé" has three bytes and is cut at 1 and 3. The views point
  // into `text`, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      out.push_back(text.substr(start, i - start));
      start = i;
    }
  }
  return out;
}

std::string join(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += chars[i];
  return out;
}

}  // namespace

std::string elide_middle(const Toolkit& toolkit, const Font& font, const std::string& text,
                         int max_width) {
  if (toolkit.text_width(font, text) <= max_width) return text;
  const std::vector<std::string_view> chars = characters(text);
  // Keep `kept` characters, a little more of the end than of the start: the end tells files
  // apart (numbers, times, the extension).
  for (std::size_t kept = chars.size() - 1; kept > 0; --kept) {
    // Of "abcdefghij" with 5 kept, tail is 3 and head 2, giving "ab…hij".
    std::size_t tail = (kept + 1) / 2;
    std::size_t head = kept - tail;
    std::string candidate = join(chars, 0, head) + std::string(ELLIPSIS) +
                            join(chars, chars.size() - tail, chars.size());
    if (toolkit.text_width(font, candidate) <= max_width) return candidate;
  }
  return std::string(ELLIPSIS);
}

std::string elide_start(const Toolkit& toolkit, const Font& font, const std::string& text,
                        int max_width) {
  if (toolkit.text_width(font, text) <= max_width) return text;
  std::string_view rest = text;
  // With the old "…" set aside, "…abcd" is tried next as "…bcd"; otherwise the first candidate
  // would be the unchanged text.
  if (rest.starts_with(ELLIPSIS)) rest.remove_prefix(ELLIPSIS.size());
  const std::vector<std::string_view> chars = characters(rest);
  for (std::size_t from = 1; from < chars.size(); ++from) {
    std::string candidate = std::string(ELLIPSIS) + join(chars, from, chars.size());
    if (toolkit.text_width(font, candidate) <= max_width) return candidate;
  }
  return std::string(ELLIPSIS);
}

}  // namespace tq_ravik::ui
