// The settings card's changing parts: the panel under the area selector, the microphone
// row, the output folder, the step that turns the card into the saved configuration, and the
// recent-videos list. Every panel is rebuilt from the stored configuration, never from what
// an earlier panel showed.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/app.h"
#include "app/icons.h"
#include "app/palette.h"
#include "app/settings_rules.h"
#include "app/texts.h"
#include "core/audio.h"
#include "core/format.h"
#include "platform/shell.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* NO_WINDOW = "(pəncərə tapılmadı)";
constexpr const char* REGION_HINT = "Başlayanda ekranda sahəni siçanla çəkəcəksiniz";
constexpr const char* NO_MIC = "Mikrofon tapılmadı";
constexpr const char* FOLDER_TITLE = "Videolar hara yazılsın?";
constexpr std::size_t RECENT_ROWS = 4;
// Widths in units: a recent row (the window's 560 less its side margins), a row of the card
// (less the card's margins too) and what the row parts keep around them.
constexpr int RECENT_ROW_WIDTH = 560 - 2 * 22;
constexpr int CARD_ROW_WIDTH = 560 - 2 * 22 - 2 * 16;
constexpr int ROW_GAP = 12;
constexpr int NAME_PADDING = 10;
constexpr int ROW_BUTTON_WIDTH = 34;
const ui::Font DIR_FONT{11};

const std::string transparent(ui::transparent);

// The value stored in `area` for an area selector label.
std::string area_value(const std::string& label) {
  if (label == REGION_LABEL) return "region";
  if (label == WINDOW_LABEL) return "window";
  return "screen";
}

// A muted, left-aligned line of a panel.
void add_note(ui::Frame& parent, const std::string& text, std::string_view color) {
  parent
      .add<ui::Label>({.text = text, .font = {12}, .text_color = std::string(color), .anchor = "w"})
      .pack({.anchor = "w"});
}

// The stored recent paths that still name a file-system entry, in stored order, at most
// `limit`; every path is checked before the list is cut.
std::vector<std::string> existing_recent(const ravik_core::Config& recent, std::size_t limit) {
  std::vector<std::string> found;
  if (!recent.is_array()) return found;
  for (const auto& item : recent) {
    if (!item.is_string()) continue;
    std::error_code ec;
    if (std::filesystem::exists(platform::to_path(item.get<std::string>()), ec)) {
      found.push_back(item.get<std::string>());
    }
  }
  if (found.size() > limit) found.resize(limit);
  return found;
}

}  // namespace

void App::area_changed() {
  area_extra_->destroy_children();
  const std::string v = area_var_->get();
  if (v == SCREEN_LABEL) {
    mons_ = ravik_core::monitors();
    const std::vector<ravik_core::Monitor>& mons = *mons_;
    if (mons.size() > 1) {
      std::vector<std::string> names;
      for (std::size_t i = 0; i < mons.size(); ++i) names.push_back(monitor_entry(i, mons[i]));
      std::size_t chosen =
          monitor_choice(cfg_.value("monitor", ravik_core::Config()), names.size());
      mon_var_ = std::make_shared<tk::StringVar>(interp(), names[chosen]);
      mon_names_ = names;
      area_extra_
          ->add<ui::OptionMenu>({.values = names,
                                 .variable = mon_var_,
                                 .height = 32,
                                 .fg_color = std::string(FILL),
                                 .button_color = std::string(FILL_H),
                                 .button_hover_color = std::string(FILL_HH)})
          .pack({.fill = ui::Fill::x});
    } else {
      const ravik_core::Monitor& m = mons.front();
      add_note(*area_extra_, "Ekran: " + std::to_string(m.w) + "×" + std::to_string(m.h), MUT);
    }
  } else if (v == REGION_LABEL) {
    add_note(*area_extra_, REGION_HINT, MUT);
  } else {
    std::vector<std::string> titles = ravik_core::windows_list();
    if (titles.empty()) titles = {NO_WINDOW};
    const std::string stored = stored_text(cfg_.value("window", ravik_core::Config()));
    const bool open = std::find(titles.begin(), titles.end(), stored) != titles.end();
    win_var_ = std::make_shared<tk::StringVar>(interp(), open ? stored : titles.front());
    std::vector<std::string> entries;
    for (const std::string& title : titles) entries.push_back(window_entry(title));
    auto& row = area_extra_->add<ui::Frame>({.fg_color = transparent});
    row.pack({.fill = ui::Fill::x});
    row.add<ui::OptionMenu>({.values = entries,
                             .variable = win_var_,
                             .height = 32,
                             .fg_color = std::string(FILL),
                             .button_color = std::string(FILL_H),
                             .button_hover_color = std::string(FILL_HH),
                             .dynamic_resizing = false})
        .pack({.side = ui::Side::left, .fill = ui::Fill::x, .expand = true});
    row.add<ui::Button>({.text = "Yenilə",
                         .width = 70,
                         .height = 32,
                         .fg_color = std::string(FILL),
                         .hover_color = std::string(FILL_H),
                         .command = [this] { area_changed(); }})
        .pack({.side = ui::Side::right, .padx = {6, 0}});
    win_titles_ = titles;
  }
  contents_changed();
}

void App::mic_changed() {
  mic_row_->destroy_children();
  fill_mic_row();
  contents_changed();
}

void App::fill_mic_row() {
  if (!mic_var_->get()) return;
  std::vector<std::string> names = ravik_core::microphones();
  if (names.empty()) {
    add_note(*mic_row_, NO_MIC, AMBER);
    return;
  }
  const std::string stored = stored_text(cfg_.value("mic_name", ravik_core::Config()));
  const bool present = std::find(names.begin(), names.end(), stored) != names.end();
  micname_var_ = std::make_shared<tk::StringVar>(interp(), present ? stored : names.front());
  mic_row_
      ->add<ui::OptionMenu>({.values = names,
                             .variable = micname_var_,
                             .height = 30,
                             .fg_color = std::string(FILL),
                             .button_color = std::string(FILL_H),
                             .button_hover_color = std::string(FILL_HH),
                             .dynamic_resizing = false})
      .pack({.fill = ui::Fill::x});
}

void App::pick_dir() {
  std::string chosen = tk::choose_directory(
      interp(), path(), stored_text(cfg_.value("out_dir", ravik_core::Config())), FOLDER_TITLE);
  if (chosen.empty()) return;
  cfg_["out_dir"] = chosen;
  ravik_core::save_config(cfg_);
  dir_refresh();
}

// A folder that is still too wide for the card's row (a wide font) loses more of its start.
void App::dir_refresh() {
  const std::string text = dir_text(stored_text(cfg_.value("out_dir", ravik_core::Config())));
  dir_lbl_->set_text(ui::elide_start(toolkit(), DIR_FONT, text, px(CARD_ROW_WIDTH)));
}

void App::collect() {
  const std::string v = area_var_->get();
  cfg_["area"] = area_value(v);
  cfg_["sys_audio"] = sys_var_->get();
  cfg_["mic"] = mic_var_->get();
  cfg_["clicks"] = clicks_var_->get();
  cfg_["cursor"] = cursor_var_->get();
  cfg_["countdown"] = cd_var_->get();
  cfg_["fps"] = fps_var_->get().starts_with("60") ? 60 : 30;
  if (mic_var_->get() && micname_var_) cfg_["mic_name"] = micname_var_->get();
  if (v == SCREEN_LABEL && mons_ && mons_->size() > 1 && mon_var_) {
    auto at = std::find(mon_names_.begin(), mon_names_.end(), mon_var_->get());
    if (at != mon_names_.end()) cfg_["monitor"] = at - mon_names_.begin();
  }
  if (v == WINDOW_LABEL && win_var_) cfg_["window"] = window_for(win_var_->get(), win_titles_);
  ravik_core::save_config(cfg_);
}

void App::recent_refresh() {
  recent_box_->destroy_children();
  std::vector<std::string> paths =
      existing_recent(cfg_.value("recent", ravik_core::Config::array()), RECENT_ROWS);
  if (!paths.empty()) {
    recent_box_
        ->add<ui::Label>({.text = "Son videolar",
                          .font = {12, true},
                          .text_color = std::string(MUT),
                          .anchor = "w"})
        .pack({.anchor = "w", .pady = {4, 4}});
    for (const std::string& video : paths) add_recent_row(video);
  }
  trim_recent_to_room();
  place_window();
}

// One row: the name, cut in its middle when it would push the size or the buttons out of the
// row, the size, and the two buttons at the right end.
void App::add_recent_row(const std::string& video) {
  std::error_code ec;
  const std::filesystem::path file = platform::to_path(video);
  std::uintmax_t bytes = std::filesystem::file_size(file, ec);
  // Gone since the existence check, or not a file: no row rather than a row without a size.
  if (ec) return;
  const ui::Font name_font{12};
  const ui::Font size_font{11};
  const std::string size = ravik_core::human_size(bytes);
  const int room = px(RECENT_ROW_WIDTH) - 2 * px(NAME_PADDING) -
                   toolkit().text_width(size_font, size) - 2 * px(ROW_BUTTON_WIDTH) - px(2 + 6) -
                   px(2 + 2) - px(ROW_GAP);
  auto& row = recent_box_->add<ui::Frame>({.corner_radius = 10, .fg_color = std::string(CARD)});
  row.pack({.fill = ui::Fill::x, .pady = 2});
  row.add<ui::Label>(
         {.text = ui::elide_middle(toolkit(), name_font, platform::from_path(file.filename()),
                                   std::max(room, 0)),
          .font = name_font,
          .text_color = std::string(TXT),
          .anchor = "w"})
      .pack({.side = ui::Side::left, .padx = NAME_PADDING, .pady = 6});
  row.add<ui::Label>({.text = size, .font = size_font, .text_color = std::string(MUT)})
      .pack({.side = ui::Side::left});
  row.add<ui::Button>({.image = icon_img("play", TXT, 13),
                       .width = ROW_BUTTON_WIDTH,
                       .height = 28,
                       .fg_color = std::string(FILL),
                       .hover_color = std::string(FILL_H),
                       .command = [video] { platform::open_path(video); }})
      .pack({.side = ui::Side::right, .padx = {2, 6}});
  row.add<ui::Button>({.image = icon_img("folder", TXT, 13),
                       .width = ROW_BUTTON_WIDTH,
                       .height = 28,
                       .fg_color = std::string(FILL),
                       .hover_color = std::string(FILL_H),
                       .command = [video] { platform::show_in_folder(video); }})
      .pack({.side = ui::Side::right, .padx = 2});
}

// On a small screen (or a large display scale) the window cannot grow to show four rows:
// the last rows go, so that every row shown is whole.
void App::trim_recent_to_room() {
  update_idletasks();
  const int room = room_height();
  while (req_height() > room) {
    std::vector<ui::Widget*> shown;
    for (const auto& child : recent_box_->children())
      if (child->exists()) shown.push_back(child.get());
    if (shown.empty()) return;
    // The caption goes with the last row: never a caption without rows.
    if (shown.size() == 2) shown.front()->destroy();
    shown.back()->destroy();
    update_idletasks();
  }
}

}  // namespace tq_ravik
