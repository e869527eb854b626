#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/aid_geometry.h"
#include "app/click_overlay.h"
#include "app/control_bar.h"
#include "app/hotkeys.h"
#include "app/icon_drawing.h"
#include "app/icons.h"
#include "app/palette.h"
#include "app/settings_rules.h"
#include "app/texts.h"
#include "core/audio.h"
#include "core/constants.h"
#include "core/paths.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* AREA_VALUES[] = {"screen", "region", "window"};
constexpr const char* FPS30 = "30 kadr (standart)";
constexpr const char* FPS60 = "60 kadr (hərəkətli)";
constexpr const char* FFMPEG_MISSING =
    "ffmpeg.exe tapılmadı.\n\nProqramı yenidən quraşdırın və ya ffmpeg.exe faylını proqramın "
    "qovluğuna qoyun.";
constexpr int WIDTH = 560;
constexpr int MIN_TOP = 20;
// Width of a menu beyond its text: the text's padding and the arrow part, plus a little air.
constexpr int MENU_CHROME = 2 * 10 + 28 + 4;
// The least space between neighbours in a row of the card.
constexpr int ROW_GAP = 12;
// What a window frame (title bar and lower edge) takes, in units, and a margin below it.
constexpr int FRAME_ALLOWANCE = 48;

const std::string transparent(ui::transparent);

}  // namespace

std::string area_label(const ravik_core::Config& area) {
  for (size_t i = 0; i < std::size(AREA_VALUES); ++i) {
    if (area.is_string() && area.get<std::string>() == AREA_VALUES[i]) return AREA_LABELS[i];
  }
  return AREA_LABELS[0];
}

std::string fps_label(const ravik_core::Config& fps) {
  return fps.is_number() && fps.get<double>() >= 60 ? FPS60 : FPS30;
}

Placement main_window_placement(int width, int required_height, int room, int screen_width,
                                int screen_height) {
  const int height = std::max(1, std::min(required_height, room));
  const int y = std::min(floor_div(screen_height - required_height, 3), MIN_TOP + room - height);
  return Placement{width, height, floor_div(screen_width - width, 2), std::max(MIN_TOP, y)};
}

App::App(bool support, std::string shop, std::string app_info)
    : support_(support), shop_(std::move(shop)), app_info_(std::move(app_info)) {
  ui::set_appearance_mode(ui::Appearance::dark);
  cfg_ = ravik_core::load_config();
  set_title(std::string(ravik_core::APP_NAME) + (support_ ? " — problemi göstərin" : ""));
  set_fg_color(BG);
  set_resizable(false, false);
  tk::prepare_dialogs(interp(), toolkit().scale());
  set_icons();
  start_hotkeys();
  build();
  timers().after(100, [this] { poll_queue(); });
  on_protocol("WM_DELETE_WINDOW", [this] { on_close(); });
  // The window got its size and place from the recent list's build, the last step above.
  warn_if_ffmpeg_missing();
}

App::~App() = default;

// Every window of the program shows the program icon: drawn here for the systems that take
// pictures (X11), and from tq_ravik.ico beside the program where Tk reads icon files
// (Windows), which also has it as the executable's resource.
void App::set_icons() {
  tk::Words words{"wm", "iconphoto", path(), "-default"};
  for (int side : {64, 48, 32, 16}) {
    icon_photos_.push_back(std::make_unique<tk::Photo>(interp(), draw_program_icon(side)));
    words.emplace_back(icon_photos_.back()->name());
  }
  interp().call_words(words);
  const std::filesystem::path icon = platform::to_path(ravik_core::base_dir()) / "tq_ravik.ico";
  std::error_code ec;
  if (!std::filesystem::exists(icon, ec)) return;
  try {
    interp().call("wm", "iconbitmap", path(), "-default", platform::from_path(icon));
  } catch (const tk::TclError&) {
    // Tk on X11 reads no .ico files; the pictures set above stay.
  }
}

// The global hotkeys thread (`hk`) starts here, before the widgets exist; it shares q_ with
// the window and touches nothing else.
void App::start_hotkeys() {
  hk_ = std::make_unique<Hotkeys>(*q_);
  hk_->start();
}

void App::build() {
  auto& top = add<ui::Frame>({.fg_color = transparent});
  top.pack({.fill = ui::Fill::x, .padx = 22, .pady = {18, 6}});
  auto& badge = top.add<ui::Frame>({.width = 42,
                                    .height = 42,
                                    .corner_radius = 11,
                                    .border_width = 1,
                                    .fg_color = std::string(PANEL),
                                    .border_color = std::string(BADGE_BORDER)});
  badge.pack({.side = ui::Side::left});
  badge.pack_propagate(false);
  badge.add<ui::Label>({.text = "TQ", .font = {16, true}, .text_color = std::string(GREEN)})
      .place({.relx = 0.5, .rely = 0.5, .anchor = "center"});
  auto& tb = top.add<ui::Frame>({.fg_color = transparent});
  tb.pack({.side = ui::Side::left, .padx = 12});
  tb.add<ui::Label>({.text = support_ ? "Problemi videoya çəkin" : "Ravik yazısı",
                     .font = {20, true},
                     .text_color = std::string(TXT)})
      .pack({.anchor = "w"});
  tb.add<ui::Label>({.text = support_ ? "Problemi ekranda göstərin — video hazır olan kimi "
                                        "WhatsApp açılacaq"
                                      : "Ekranda etdiyiniz hər şey videoya yazılır",
                     .font = {12},
                     .text_color = std::string(MUT),
                     .anchor = "w",
                     // The room beside the badge: a long subtitle wraps rather than widen the
                     // header beyond the window.
                     .wraplength = WIDTH - 2 * 22 - 42 - 2 * 12,
                     .justify = "left"})
      .pack({.anchor = "w"});

  auto& card = add<ui::Frame>({.corner_radius = 16,
                               .border_width = 1,
                               .fg_color = std::string(CARD),
                               .border_color = std::string(LINE)});
  card.pack({.fill = ui::Fill::x, .padx = 22, .pady = {10, 0}});

  lbl(card, "Nəyi yazaq?");
  area_var_ = std::make_shared<tk::StringVar>(interp(), area_label(cfg_["area"]));
  card.add<ui::SegmentedButton>({.values = {AREA_LABELS[0], AREA_LABELS[1], AREA_LABELS[2]},
                                 .variable = area_var_,
                                 .command = [this](const std::string&) { area_changed(); },
                                 .height = 36,
                                 .font = {13},
                                 .selected_color = std::string(ACC),
                                 .selected_hover_color = std::string(ACC_H)})
      .pack({.fill = ui::Fill::x, .padx = 16});
  area_extra_ = &card.add<ui::Frame>({.fg_color = transparent});
  area_extra_->pack({.fill = ui::Fill::x, .padx = 16, .pady = {8, 0}});
  area_changed();

  lbl(card, "Səs");
  auto& arow = card.add<ui::Frame>({.fg_color = transparent});
  arow.pack({.fill = ui::Fill::x, .padx = 16});
  sys_var_ = std::make_shared<tk::BoolVar>(interp(), truth(cfg_["sys_audio"]));
  mic_var_ = std::make_shared<tk::BoolVar>(interp(), truth(cfg_["mic"]));
  arow.add<ui::Switch>({.text = "Kompüterin səsi",
                        .variable = sys_var_,
                        .font = {13},
                        .on_color = std::string(ACC)})
      .pack({.side = ui::Side::left});
  arow.add<ui::Switch>({.text = "Mikrofon",
                        .variable = mic_var_,
                        .command = [this] { mic_changed(); },
                        .font = {13},
                        .on_color = std::string(ACC)})
      .pack({.side = ui::Side::left, .padx = {24, 0}});
  mic_row_ = &card.add<ui::Frame>({.fg_color = transparent});
  mic_row_->pack({.fill = ui::Fill::x, .padx = 16, .pady = {6, 0}});
  mic_changed();
  if (!ravik_core::audio_available()) {
    card.add<ui::Label>({.text = "Səs modulu yoxdur — video səssiz yazılacaq",
                         .font = {11},
                         .text_color = std::string(AMBER)})
        .pack({.anchor = "w", .padx = 16, .pady = {4, 0}});
  }

  lbl(card, "Görünüş");
  auto& orow = card.add<ui::Frame>({.fg_color = transparent});
  orow.pack({.fill = ui::Fill::x, .padx = 16, .pady = {0, 6}});
  clicks_var_ = std::make_shared<tk::BoolVar>(interp(), truth(cfg_["clicks"]));
  cursor_var_ = std::make_shared<tk::BoolVar>(interp(), truth(cfg_["cursor"]));
  cd_var_ = std::make_shared<tk::BoolVar>(interp(), truth(cfg_["countdown"]));
  struct Check {
    const char* text;
    std::shared_ptr<tk::BoolVar> variable;
    int padx;
  };
  for (const Check& c : {Check{"Klikləri göstər", clicks_var_, 0}, Check{"Siçan", cursor_var_, 16},
                         Check{"3-2-1 sayğac", cd_var_, 16}}) {
    orow.add<ui::CheckBox>({.text = c.text,
                            .variable = c.variable,
                            .font = {13},
                            .fg_color = std::string(ACC),
                            .hover_color = std::string(ACC_H)})
        .pack({.side = ui::Side::left, .padx = {c.padx, 0}});
  }

  auto& frow = card.add<ui::Frame>({.fg_color = transparent});
  frow.pack({.fill = ui::Fill::x, .padx = 16, .pady = {4, 0}});
  fps_var_ = std::make_shared<tk::StringVar>(interp(), fps_label(cfg_["fps"]));
  // The menu is as wide as its longer entry, so it neither grows nor cuts when the choice
  // changes.
  const ui::Font menu_font{};
  const int menu_width =
      std::max(190, toolkit().widest_text_units(menu_font, {FPS30, FPS60}) + MENU_CHROME);
  fps_menu_ = &frow.add<ui::OptionMenu>({.values = {FPS30, FPS60},
                                         .variable = fps_var_,
                                         .width = menu_width,
                                         .height = 32,
                                         .fg_color = std::string(FILL),
                                         .button_color = std::string(FILL_H),
                                         .button_hover_color = std::string(FILL_HH),
                                         .font = menu_font,
                                         .dynamic_resizing = false});
  fps_menu_->pack({.side = ui::Side::left});
  dir_button_ = &frow.add<ui::Button>({.text = "Qovluq",
                                       .image = icon_img("folder", TXT, 15),
                                       .width = 96,
                                       .height = 32,
                                       .fg_color = std::string(FILL),
                                       .hover_color = std::string(FILL_H),
                                       .command = [this] { pick_dir(); }});
  dir_button_->pack({.side = ui::Side::right, .padx = {ROW_GAP, 0}});
  // The folder gets a line of its own under its button: beside the menu and the button a
  // long folder has no room.
  dir_lbl_ = &card.add<ui::Label>(
      {.text = "", .font = {11}, .text_color = std::string(MUT), .anchor = "e"});
  dir_lbl_->pack({.anchor = "e", .padx = 16, .pady = {2, 14}});
  dir_refresh();

  go_ = &add<ui::Button>({.text = START_TEXT,
                          .image = icon_img("rec", WHITE, 18),
                          .height = 58,
                          .corner_radius = 14,
                          .fg_color = std::string(RED),
                          .hover_color = std::string(RED_H),
                          .font = {17, true},
                          .command = [this] { start_recording(); }});
  go_->pack({.fill = ui::Fill::x, .padx = 22, .pady = {16, 4}});
  status_ = &add<ui::Label>({.text = STATUS_TEXT, .font = {11}, .text_color = std::string(MUT)});
  status_->pack({.pady = {0, 6}});
  recent_box_ = &add<ui::Frame>({.fg_color = transparent});
  recent_box_->pack({.fill = ui::Fill::x, .padx = 22, .pady = {4, 16}});
  built_ = true;
  recent_refresh();
}

void App::lbl(ui::Widget& parent, const std::string& t) {
  parent
      .add<ui::Label>(
          {.text = t, .font = {12, true}, .text_color = std::string(MUT), .anchor = "w"})
      .pack({.anchor = "w", .padx = 16, .pady = {14, 6}});
}

int App::room_height() const {
  // Tk's largest size for a top-level window is the screen's usable area (the work area on
  // Windows, the screen on X11).
  std::vector<std::string> most = interp().call_list({"wm", "maxsize", path()});
  int usable = most.size() == 2 ? std::stoi(most[1]) : screen_height();
  return std::max(px(100), std::min(usable, screen_height()) - MIN_TOP - px(FRAME_ALLOWANCE));
}

void App::place_window() {
  update_idletasks();
  Placement p = main_window_placement(px(WIDTH), req_height(), room_height(), screen_width(),
                                      screen_height());
  if (!placed_) {
    placed_ = true;
    set_geometry_px(p.width, p.height, p.x, p.y);
    return;
  }
  // Keep where the user put the window; move it up only when its new bottom would go below
  // the room.
  int w = 0, h = 0, x = 0, y = 0;
  const std::string now = interp().call("wm", "geometry", path());
  if (std::sscanf(now.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
    set_geometry_px(p.width, p.height);
    return;
  }
  const int lowest = MIN_TOP + room_height() - p.height;
  if (y > lowest)
    set_geometry_px(p.width, p.height, x, std::max(MIN_TOP, lowest));
  else
    set_geometry_px(p.width, p.height);
}

void App::contents_changed() {
  if (built_) recent_refresh();
}

void App::warn_if_ffmpeg_missing() {
  if (!ravik_core::ffmpeg_path().empty()) return;
  timers().after(400, [this] {
    tk::show_error(interp(), path(), std::string(ravik_core::APP_NAME), FFMPEG_MISSING);
  });
}

void App::poll_queue() {
  // Seen before the queue is read: a worker that has ended by now has put its failure, if any,
  // into the queue already, so the wish is set right before it is followed.
  const bool worker_idle = !pause_worker_.busy();
  while (auto message = q_->get_nowait()) {
    try {
      if (message->kind == "toggle") {
        if (rec_) {
          stop_recording();
        } else if (!preparing_) {
          deiconify();
          start_recording();
        }
      } else if (message->kind == "pause") {
        toggle_pause();
      } else if (message->kind == "status") {
        status_->set_text(message->text);
      } else if (message->kind == "done") {
        finished(message->result);
      } else if (message->kind == "pause failed" || message->kind == "resume failed") {
        pause_worker_failed(*message);
      } else if (message->kind == "end") {
        end_requested();
      } else if (message->kind == "reply") {
        if (message->reply) message->reply();
      }
    } catch (const std::exception& error) {
      tk::report_callback_error(error.what());
    } catch (...) {
      tk::report_callback_error("unknown exception");
    }
  }
  try {
    if (worker_idle) follow_recording();
  } catch (const std::exception& error) {
    tk::report_callback_error(error.what());
  }
  timers().after(100, [this] { poll_queue(); });
}

void App::on_close() {
  if (rec_) {
    close_while_recording();
    return;
  }
  destroy();
}

}  // namespace tq_ravik
