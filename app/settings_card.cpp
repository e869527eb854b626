#include "app/settings_card.h"

#include <algorithm>
#include <filesystem>

#include "app/icons.h"
#include "app/palette.h"
#include "app/settings_rules.h"
#include "app/texts.h"
#include "core/audio.h"
#include "platform/files.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* FPS30 = "30 kadr (standart)";
constexpr const char* FPS60 = "60 kadr (hərəkətli)";
constexpr const char* NO_WINDOW = "(pəncərə tapılmadı)";
constexpr const char* REGION_HINT = "Başlayanda ekranda sahəni siçanla çəkəcəksiniz";
constexpr const char* NO_MIC = "Mikrofon tapılmadı";
constexpr const char* FOLDER_TITLE = "Videolar hara yazılsın?";
// A row of the card in units: the window's 560 less its side margins and the card's.
constexpr int CARD_ROW_WIDTH = 560 - 2 * 22 - 2 * 16;
// Width of a menu beyond its text: the text's padding and the arrow part, plus a little air.
constexpr int MENU_CHROME = 2 * 10 + 28 + 4;
// The least space between neighbours in a row of the card.
constexpr int ROW_GAP = 12;
const ui::Font DIR_FONT{11};

const std::string transparent(ui::transparent);

// The area mode an area selector label stands for.
ravik_core::AreaMode area_mode(const std::string& label) {
  if (label == REGION_LABEL) return ravik_core::AreaMode::region;
  if (label == WINDOW_LABEL) return ravik_core::AreaMode::window;
  return ravik_core::AreaMode::screen;
}

// The card's menus share one dark look: the entry on the card's fill, the arrow part a step
// lighter and another step lighter under the pointer.
ui::OptionMenu::Options dark_menu_style(ui::OptionMenu::Options options) {
  options.fg_color = std::string(FILL);
  options.button_color = std::string(FILL_H);
  options.button_hover_color = std::string(FILL_HH);
  return options;
}

// A muted, left-aligned line of a panel.
void add_note(ui::Frame& parent, const std::string& text, std::string_view color,
              ui::Pad pady = {}) {
  parent
      .add<ui::Label>({.text = text, .font = {12}, .text_color = std::string(color), .anchor = "w"})
      .pack({.anchor = "w", .pady = pady});
}

// Where the folder dialog opens: the output folder, or its nearest existing parent while it
// is not made yet; empty text when none exists. Tk's dialog would otherwise open in the
// program's working folder.
std::string existing_folder_or_parent(const std::string& out_dir) {
  std::filesystem::path at = platform::to_path(out_dir);
  while (!at.empty()) {
    if (platform::file_info(platform::from_path(at)).kind == platform::FileKind::folder)
      return platform::from_path(at);
    std::filesystem::path up = at.parent_path();
    if (up == at) break;
    at = std::move(up);
  }
  return {};
}

// Units between the sound switches and the microphone row's contents; an empty row takes no
// room, so the sections keep one gap between them whether the row shows or not.
constexpr int MIC_ROW_GAP = 6;

}  // namespace

std::string area_label(ravik_core::AreaMode area) {
  return AREA_LABELS[static_cast<std::size_t>(area)];
}

std::string fps_label(int fps) {
  return fps >= 60 ? FPS60 : FPS30;
}

SettingsCard::SettingsCard(ui::Widget& parent, ravik_core::Settings& settings,
                           std::function<void()> contents_changed)
    : ui::Frame(parent, {.corner_radius = 16,
                         .border_width = 1,
                         .fg_color = std::string(CARD),
                         .border_color = std::string(LINE)}),
      settings_(settings),
      contents_changed_(std::move(contents_changed)) {
  build_area();
  build_sound();
  build_look();
  build_rate_and_folder();
}

void SettingsCard::caption(const std::string& text) {
  add<ui::Label>({.text = text, .font = {12, true}, .text_color = std::string(MUT), .anchor = "w"})
      .pack({.anchor = "w", .padx = 16, .pady = {14, 6}});
}

void SettingsCard::build_area() {
  caption("Nəyi yazaq?");
  area_var_ = std::make_shared<tk::StringVar>(interp(), area_label(settings_.area));
  add<ui::SegmentedButton>({.values = {AREA_LABELS[0], AREA_LABELS[1], AREA_LABELS[2]},
                            .variable = area_var_,
                            .command = [this](const std::string&) { area_changed(); },
                            .height = 36,
                            .font = {13},
                            .selected_color = std::string(ACC_FILL),
                            .selected_hover_color = std::string(ACC_FILL_H),
                            .text_color = std::string(WHITE)})
      .pack({.fill = ui::Fill::x, .padx = 16});
  area_extra_ = &add<ui::Frame>({.fg_color = transparent});
  area_extra_->pack({.fill = ui::Fill::x, .padx = 16, .pady = {8, 0}});
  area_changed();
}

void SettingsCard::build_sound() {
  caption("Səs");
  auto& switch_row = add<ui::Frame>({.fg_color = transparent});
  switch_row.pack({.fill = ui::Fill::x, .padx = 16});
  sys_var_ = std::make_shared<tk::BoolVar>(interp(), settings_.sys_audio);
  mic_var_ = std::make_shared<tk::BoolVar>(interp(), settings_.mic);
  switch_row
      .add<ui::Switch>({.text = "Kompüterin səsi",
                        .variable = sys_var_,
                        .font = {13},
                        .on_color = std::string(ACC)})
      .pack({.side = ui::Side::left});
  switch_row
      .add<ui::Switch>({.text = "Mikrofon",
                        .variable = mic_var_,
                        .command = [this] { mic_changed(); },
                        .font = {13},
                        .on_color = std::string(ACC)})
      .pack({.side = ui::Side::left, .padx = {24, 0}});
  mic_row_ = &add<ui::Frame>({.fg_color = transparent});
  mic_row_->pack({.fill = ui::Fill::x, .padx = 16});
  mic_changed();
  if (!ravik_core::audio_available()) {
    add<ui::Label>({.text = "Səs modulu yoxdur — video səssiz yazılacaq",
                    .font = {11},
                    .text_color = std::string(AMBER)})
        .pack({.anchor = "w", .padx = 16, .pady = {4, 0}});
  }
}

void SettingsCard::build_look() {
  caption("Görünüş");
  auto& check_row = add<ui::Frame>({.fg_color = transparent});
  check_row.pack({.fill = ui::Fill::x, .padx = 16, .pady = {0, 6}});
  clicks_var_ = std::make_shared<tk::BoolVar>(interp(), settings_.clicks);
  cursor_var_ = std::make_shared<tk::BoolVar>(interp(), settings_.cursor);
  cd_var_ = std::make_shared<tk::BoolVar>(interp(), settings_.countdown);
  struct Check {
    const char* text;
    std::shared_ptr<tk::BoolVar> variable;
    int padx;
  };
  for (const Check& check : {Check{"Klikləri göstər", clicks_var_, 0},
                             Check{"Siçan", cursor_var_, 16}, Check{"3-2-1 sayğac", cd_var_, 16}}) {
    check_row
        .add<ui::CheckBox>({.text = check.text,
                            .variable = check.variable,
                            .font = {13},
                            .fg_color = std::string(ACC),
                            .hover_color = std::string(ACC_H)})
        .pack({.side = ui::Side::left, .padx = {check.padx, 0}});
  }
}

void SettingsCard::build_rate_and_folder() {
  auto& rate_row = add<ui::Frame>({.fg_color = transparent});
  rate_row.pack({.fill = ui::Fill::x, .padx = 16, .pady = {4, 0}});
  fps_var_ = std::make_shared<tk::StringVar>(interp(), fps_label(settings_.fps));
  // The menu is as wide as its longer entry, so it neither grows nor cuts when the choice
  // changes.
  const ui::Font menu_font{};
  const int menu_width =
      std::max(190, toolkit().widest_text_units(menu_font, {FPS30, FPS60}) + MENU_CHROME);
  rate_row
      .add<ui::OptionMenu>(dark_menu_style({.values = {FPS30, FPS60},
                                            .variable = fps_var_,
                                            .width = menu_width,
                                            .height = 32,
                                            .font = menu_font,
                                            .dynamic_resizing = false}))
      .pack({.side = ui::Side::left});
  rate_row
      .add<ui::Button>({.text = "Qovluq",
                        .image = icon_img("folder", TXT, 15),
                        .width = 96,
                        .height = 32,
                        .fg_color = std::string(FILL),
                        .hover_color = std::string(FILL_H),
                        .command = [this] { pick_dir(); }})
      .pack({.side = ui::Side::right, .padx = {ROW_GAP, 0}});
  // The folder gets a line of its own under its button: beside the menu and the button a
  // long folder has no room.
  dir_lbl_ =
      &add<ui::Label>({.text = "", .font = {11}, .text_color = std::string(MUT), .anchor = "e"});
  dir_lbl_->pack({.anchor = "e", .padx = 16, .pady = {2, 14}});
  dir_refresh();
}

void SettingsCard::area_changed() {
  area_extra_->destroy_children();
  const std::string area = area_var_->get();
  if (area == SCREEN_LABEL)
    monitor_panel();
  else if (area == REGION_LABEL)
    add_note(*area_extra_, REGION_HINT, MUT);
  else
    window_panel();
  contents_changed_();
}

void SettingsCard::monitor_panel() {
  mons_ = ravik_core::monitors();
  const std::vector<ravik_core::Monitor>& monitors = *mons_;
  if (monitors.size() <= 1) {
    const ravik_core::Monitor& only = monitors.front();
    add_note(*area_extra_, "Ekran: " + std::to_string(only.w) + "×" + std::to_string(only.h), MUT);
    return;
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < monitors.size(); ++i) names.push_back(monitor_entry(i, monitors[i]));
  const std::size_t chosen = monitor_choice(settings_.monitor, names.size());
  mon_var_ = std::make_shared<tk::StringVar>(interp(), names[chosen]);
  mon_names_ = names;
  area_extra_
      ->add<ui::OptionMenu>(dark_menu_style({.values = names, .variable = mon_var_, .height = 32}))
      .pack({.fill = ui::Fill::x});
}

void SettingsCard::window_panel() {
  win_titles_ = ravik_core::windows_list();
  // The placeholder is only what the menu shows: it stands for no window and is never stored.
  std::vector<std::string> titles = win_titles_;
  if (titles.empty()) titles = {NO_WINDOW};
  const std::string& stored = settings_.window;
  const bool open = std::find(titles.begin(), titles.end(), stored) != titles.end();
  win_var_ = std::make_shared<tk::StringVar>(interp(), open ? stored : titles.front());
  std::vector<std::string> entries;
  for (const std::string& title : titles) entries.push_back(window_entry(title));
  auto& row = area_extra_->add<ui::Frame>({.fg_color = transparent});
  row.pack({.fill = ui::Fill::x});
  row
      .add<ui::OptionMenu>(dark_menu_style(
          {.values = entries, .variable = win_var_, .height = 32, .dynamic_resizing = false}))
      .pack({.side = ui::Side::left, .fill = ui::Fill::x, .expand = true});
  row.add<ui::Button>({.text = "Yenilə",
                       .width = 70,
                       .height = 32,
                       .fg_color = std::string(FILL),
                       .hover_color = std::string(FILL_H),
                       .command = [this] { area_changed(); }})
      .pack({.side = ui::Side::right, .padx = {6, 0}});
}

void SettingsCard::mic_changed() {
  mic_row_->destroy_children();
  fill_mic_row();
  contents_changed_();
}

void SettingsCard::fill_mic_row() {
  if (!mic_var_->get()) return;
  std::vector<std::string> names = ravik_core::microphones();
  if (names.empty()) {
    add_note(*mic_row_, NO_MIC, AMBER, {MIC_ROW_GAP, 0});
    return;
  }
  const std::string& stored = settings_.mic_name;
  const bool present = std::find(names.begin(), names.end(), stored) != names.end();
  micname_var_ = std::make_shared<tk::StringVar>(interp(), present ? stored : names.front());
  mic_row_
      ->add<ui::OptionMenu>(dark_menu_style(
          {.values = names, .variable = micname_var_, .height = 30, .dynamic_resizing = false}))
      .pack({.fill = ui::Fill::x, .pady = {MIC_ROW_GAP, 0}});
}

void SettingsCard::pick_dir() {
  // The dialog belongs to the window the card is in.
  const std::string window = interp().call("winfo", "toplevel", path());
  std::string chosen = tk::choose_directory(
      interp(), window, existing_folder_or_parent(settings_.out_dir), FOLDER_TITLE);
  if (chosen.empty()) return;
  settings_.out_dir = chosen;
  ravik_core::save_config(settings_);
  dir_refresh();
}

// A folder that is still too wide for the card's row (a wide font) loses more of its start.
void SettingsCard::dir_refresh() {
  const std::string text = dir_text(settings_.out_dir);
  dir_lbl_->set_text(ui::elide_start(toolkit(), DIR_FONT, text, px(CARD_ROW_WIDTH)));
}

void SettingsCard::collect() {
  const std::string area = area_var_->get();
  settings_.area = area_mode(area);
  settings_.sys_audio = sys_var_->get();
  settings_.mic = mic_var_->get();
  settings_.clicks = clicks_var_->get();
  settings_.cursor = cursor_var_->get();
  settings_.countdown = cd_var_->get();
  settings_.fps = fps_var_->get().starts_with("60") ? 60 : 30;
  if (mic_var_->get() && micname_var_) settings_.mic_name = micname_var_->get();
  if (area == SCREEN_LABEL && mons_ && mons_->size() > 1 && mon_var_) {
    auto at = std::find(mon_names_.begin(), mon_names_.end(), mon_var_->get());
    if (at != mon_names_.end())
      settings_.monitor = static_cast<std::size_t>(at - mon_names_.begin());
  }
  if (area == WINDOW_LABEL && win_var_) settings_.window = window_for(win_var_->get(), win_titles_);
  ravik_core::save_config(settings_);
}

}  // namespace tq_ravik
