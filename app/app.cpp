#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "app/aid_geometry.h"
#include "app/hotkeys.h"
#include "app/icon_drawing.h"
#include "app/icons.h"
#include "app/leftover_recordings.h"
#include "app/palette.h"
#include "core/constants.h"
#include "core/error.h"
#include "core/paths.h"
#include "platform/error_code.h"
#include "platform/termination.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* FFMPEG_MISSING =
    "ffmpeg.exe tapılmadı.\n\nProqramı yenidən quraşdırın və ya ffmpeg.exe faylını proqramın "
    "qovluğuna qoyun.";
// What Windows shows while a log-off or shut-down waits for the program.
constexpr const char* VIDEO_PENDING = "Video hazırlanır…";
constexpr int WIDTH = 560;
constexpr int MIN_TOP = 20;
// What a window frame (title bar and lower edge) takes, in units, and a margin below it.
constexpr int FRAME_ALLOWANCE = 48;
// Units kept free below the window where the frame's size is known.
constexpr int BOTTOM_MARGIN = 8;
// Units the settings card may still grow by when its panels change (a window menu instead of
// a line, the microphone menu): kept free when the scale is fitted to the screen.
constexpr int PANEL_GROWTH = 56;
// Smaller than this the window's texts would no longer be readable.
constexpr double LEAST_SCALE = 0.6;

const std::string transparent(ui::transparent);

}  // namespace

Placement main_window_placement(int width, int required_height, int room, int screen_width,
                                int screen_height) {
  const int height = std::max(1, std::min(required_height, room));
  const int y = std::min(floor_div(screen_height - required_height, 3), MIN_TOP + room - height);
  return Placement{width, height, floor_div(screen_width - width, 2), std::max(MIN_TOP, y)};
}

App::App(bool support, std::string shop, std::string app_info)
    : support_(support), shop_(std::move(shop)), app_info_(std::move(app_info)) {
  ui::set_appearance_mode(ui::Appearance::dark);
  stored_settings_ = ravik_core::load_config();
  set_title(std::string(ravik_core::APP_NAME) + (support_ ? " — problemi göstərin" : ""));
  set_fg_color(BG);
  set_resizable(false, false);
  set_icons();
  start_hotkeys();
  build();
  fit_to_screen();
  tk::prepare_dialogs(interp(), toolkit().scale());
  recent_refresh();
  timers().after(100, [this] { poll_queue(); });
  on_protocol("WM_DELETE_WINDOW", [this] { on_close(); });
  // The window got its size and place from the recent list's build, the last step above.
  warn_if_ffmpeg_missing();
  leftovers_ = std::make_unique<LeftoverRecordings>(*this);
  leftovers_->start();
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

// The global hotkeys thread starts here, before the widgets exist; it shares the queue with
// the window and touches nothing else.
void App::start_hotkeys() {
  hotkeys_ = std::make_unique<Hotkeys>(*queue_);
  hotkeys_->start();
}

void App::build() {
  build_header();
  settings_ = &emplace<SettingsCard>(stored_settings_, [this] { contents_changed(); });
  settings_->pack({.fill = ui::Fill::x, .padx = 22, .pady = {10, 0}});
  flow_ = std::make_unique<RecordingFlow>(
      *this, stored_settings_, queue_,
      RecordingFlowLinks{.support = support_,
                         .shop = shop_,
                         .app_info = app_info_,
                         .collect = [this] { settings_->collect(); },
                         .recent_refresh = [this] { recent_refresh(); }});
  recent_ = &emplace<RecentList>();
  recent_->pack({.fill = ui::Fill::x, .padx = 22, .pady = {4, 16}});
  built_ = true;
}

// Only whole recent rows may give way to a small screen: the settings and the start button
// must always show. Where even they do not fit at the display's scale (a small screen at a
// large scale), the window is built again at the scale at which they do.
void App::fit_to_screen() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    update_idletasks();
    const int needed = req_height() - recent_->req_height() + px(PANEL_GROWTH);
    const int room = room_height();
    if (needed <= room || toolkit().scale() <= LEAST_SCALE) return;
    flow_.reset();
    destroy_children();
    settings_ = nullptr;
    recent_ = nullptr;
    built_ = false;
    toolkit().set_scale(std::max(LEAST_SCALE, toolkit().scale() * room / needed));
    build();
  }
}

void App::build_header() {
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
  auto& titles = top.add<ui::Frame>({.fg_color = transparent});
  titles.pack({.side = ui::Side::left, .padx = 12});
  titles
      .add<ui::Label>({.text = support_ ? "Problemi videoya çəkin" : "Ravik yazısı",
                       .font = {20, true},
                       .text_color = std::string(TXT)})
      .pack({.anchor = "w"});
  titles
      .add<ui::Label>({.text = support_ ? "Problemi ekranda göstərin — video hazır olan kimi "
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
}

int App::room_height() const {
  // Tk's largest size for a top-level window is the usable area with the window frame left
  // out where Tk knows the frame (always on Windows, where it is the work area; on X11 once
  // the window manager has framed the window), else the whole screen, where a frame still has
  // to be allowed for. Leaving the frame out twice would cut the window where the screen has
  // room.
  std::vector<std::string> most = interp().call_list({"wm", "maxsize", path()});
  const int usable = most.size() == 2 ? std::stoi(most[1]) : screen_height();
  const int room = usable < screen_height() ? usable - MIN_TOP - px(BOTTOM_MARGIN)
                                            : screen_height() - MIN_TOP - px(FRAME_ALLOWANCE);
  return std::max(px(100), room);
}

void App::place_window() {
  update_idletasks();
  Placement placement = main_window_placement(px(WIDTH), req_height(), room_height(),
                                              screen_width(), screen_height());
  if (!placed_) {
    placed_ = true;
    set_geometry_px(placement.width, placement.height, placement.x, placement.y);
    return;
  }
  // Keep where the user put the window; move it up only when its new bottom would go below
  // the room.
  int w = 0, h = 0, x = 0, y = 0;
  const std::string now = interp().call("wm", "geometry", path());
  if (std::sscanf(now.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) != 4) {
    set_geometry_px(placement.width, placement.height);
    return;
  }
  const int lowest = MIN_TOP + room_height() - placement.height;
  if (y > lowest)
    set_geometry_px(placement.width, placement.height, x, std::max(MIN_TOP, lowest));
  else
    set_geometry_px(placement.width, placement.height);
}

void App::recent_refresh() {
  recent_->show(stored_settings_.recent);
  // On a small screen (or a large display scale) the window cannot grow to show every row:
  // the last rows go.
  update_idletasks();
  const int room = room_height();
  while (req_height() > room && recent_->drop_last_row()) update_idletasks();
  place_window();
}

void App::contents_changed() {
  if (built_) recent_refresh();
}

void App::warn_if_ffmpeg_missing() {
  if (!ravik_core::ffmpeg_path().empty()) return;
  timers().after(400, [this] {
    tk::show_error(interp(), path(), std::string(ravik_core::APP_NAME),
                   ravik_core::with_code(FFMPEG_MISSING, platform::missing_file_code()));
  });
}

void App::poll_queue() {
  // The next tick first: a handler may open a message box, whose wait runs the event loop,
  // and the queue must still be read meanwhile (an end request does not wait for the user).
  timers().after(100, [this] { poll_queue(); });
  // Seen before the queue is read: a worker that has ended by now has put its failure, if any,
  // into the queue already, so the wish is set right before it is followed.
  const bool worker_idle = flow_->worker_idle();
  while (auto message = queue_->get_nowait()) {
    tk::run_reporting_errors([&] { flow_->handle(*message); });
  }
  if (worker_idle) tk::run_reporting_errors([&] { flow_->follow_recording(); });
  hold_session_for_recording();
}

// Held from the recording's start until its finishing result has arrived. A session's end that
// comes meanwhile is the flow's end request, which ends the program once the video is written;
// the hold keeps the session waiting till then.
void App::hold_session_for_recording() {
  if (flow_->rec())
    platform::hold_session_end(VIDEO_PENDING);
  else
    platform::release_session_end();
}

void App::on_close() {
  flow_->close_requested();
}

}  // namespace tq_ravik
