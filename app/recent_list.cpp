#include "app/recent_list.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/icons.h"
#include "app/palette.h"
#include "core/format.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/utf8_path.h"

namespace tq_ravik {

namespace {

constexpr std::size_t RECENT_ROWS = 4;
// Widths in units: a row (the window's 560 less its side margins) and what the row parts
// keep around them.
constexpr int ROW_WIDTH = 560 - 2 * 22;
constexpr int ROW_GAP = 12;
constexpr int NAME_PADDING = 10;
constexpr int ROW_BUTTON_WIDTH = 34;
// The size column, in characters of the size's font: room for the widest size, "1023.9 MB".
constexpr int SIZE_COLUMN_CHARS = 9;

// The stored recent paths that still name a file-system entry, in stored order, at most
// `limit`; every path is checked before the list is cut.
std::vector<std::string> existing_recent(const std::vector<std::string>& recent,
                                         std::size_t limit) {
  std::vector<std::string> found;
  for (const std::string& video : recent) {
    if (platform::file_info(video).kind != platform::FileKind::none) found.push_back(video);
  }
  if (found.size() > limit) found.resize(limit);
  return found;
}

}  // namespace

RecentList::RecentList(ui::Widget& parent)
    : ui::Frame(parent, {.fg_color = std::string(ui::transparent)}) {}

void RecentList::show(const std::vector<std::string>& recent) {
  destroy_children();
  std::vector<std::string> paths = existing_recent(recent, RECENT_ROWS);
  if (paths.empty()) return;
  add<ui::Label>(
      {.text = "Son videolar", .font = {12, true}, .text_color = std::string(MUT), .anchor = "w"})
      .pack({.anchor = "w", .pady = {4, 4}});
  for (const std::string& video : paths) add_row(video);
}

// One row: the name, cut in its middle when it would push the size or the buttons out of the
// row, the size in a column of its own that every row shares (right-aligned, so the sizes of
// the rows line up whatever the names), and the two buttons at the right end.
void RecentList::add_row(const std::string& video) {
  const platform::FileInfo file = platform::file_info(video);
  // Gone since the existence check, or not a file: no row rather than a row without a size.
  if (file.kind != platform::FileKind::file) return;
  const std::uintmax_t bytes = file.size;
  const ui::Font name_font{12};
  const ui::Font size_font{11};
  auto& row = add<ui::Frame>({.corner_radius = 10, .fg_color = std::string(CARD)});
  row.pack({.fill = ui::Fill::x, .pady = 2});
  auto& play = row.add<ui::Button>({.image = icon_img("play", TXT, 13),
                                    .width = ROW_BUTTON_WIDTH,
                                    .height = 28,
                                    .fg_color = std::string(FILL),
                                    .hover_color = std::string(FILL_H),
                                    .command = [video] { platform::open_path(video); }});
  play.pack({.side = ui::Side::right, .padx = {2, 6}});
  auto& show = row.add<ui::Button>({.image = icon_img("folder", TXT, 13),
                                    .width = ROW_BUTTON_WIDTH,
                                    .height = 28,
                                    .fg_color = std::string(FILL),
                                    .hover_color = std::string(FILL_H),
                                    .command = [video] { platform::show_in_folder(video); }});
  show.pack({.side = ui::Side::right, .padx = 2});
  auto& size = row.add<ui::Label>({.text = ravik_core::human_size(bytes),
                                   .font = size_font,
                                   .text_color = std::string(MUT),
                                   .anchor = "e",
                                   .width_chars = SIZE_COLUMN_CHARS});
  size.pack({.side = ui::Side::right, .padx = {0, ROW_GAP}});
  const int room = px(ROW_WIDTH) - 2 * px(NAME_PADDING) - size.req_width() - px(ROW_GAP) -
                   play.req_width() - show.req_width() - px(2 + 6) - px(2 + 2);
  row.add<ui::Label>(
         {.text = ui::elide_middle(toolkit(), name_font,
                                   platform::from_path(platform::to_path(video).filename()),
                                   std::max(room, 0)),
          .font = name_font,
          .text_color = std::string(TXT),
          .anchor = "w"})
      .pack({.side = ui::Side::left, .padx = NAME_PADDING, .pady = 6});
}

bool RecentList::drop_last_row() {
  // Destroyed children stay in the list until no callback runs any more.
  std::vector<ui::Widget*> shown;
  for (const auto& child : children())
    if (child->exists()) shown.push_back(child.get());
  if (shown.empty()) return false;
  // The caption goes with the last row: never a caption without rows.
  const bool last = shown.size() == 2;
  if (last) shown.front()->destroy();
  shown.back()->destroy();
  // Tk leaves a frame whose last child went at the size it had; the empty list takes no room.
  if (last) children_gone();
  return true;
}

}  // namespace tq_ravik
