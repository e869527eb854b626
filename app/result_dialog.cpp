#include "app/result_dialog.h"

#include <filesystem>
#include <optional>

#include "app/clipboard.h"
#include "app/icons.h"
#include "app/palette.h"
#include "app/whatsapp.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/runner.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr int RAISE_MS = 100;
constexpr int SUPPORT_START_MS = 300;
constexpr std::size_t WARNINGS_SHOWN = 2;
constexpr std::size_t WARNING_CHARS = 140;
constexpr std::size_t COMPRESS_ERROR_CHARS = 200;
// Units: where the card's texts wrap, and their margin on each side.
constexpr int TEXT_WIDTH = 440;
constexpr int TEXT_MARGIN = 18;

std::string file_name(const std::string& path) {
  return platform::from_path(platform::to_path(path).filename());
}

// The file's size in bytes; 0 when it cannot be read (the file has gone meanwhile).
std::uintmax_t file_size(const std::string& path) {
  const platform::FileInfo info = platform::file_info(path);
  return info.kind == platform::FileKind::file ? info.size : 0;
}

bool file_exists(const std::string& path) {
  return platform::file_info(path).kind != platform::FileKind::none;
}

}  // namespace

ResultDialog::ResultDialog(ui::Widget& app, ResultDialogLinks links, std::string video,
                           const std::vector<std::string>& warnings, double duration_s)
    : ui::Toplevel(app, {.fg_color = std::string(BG)}),
      links_(std::move(links)),
      path_(std::move(video)) {
  set_title("Video hazırdır");
  interp().call("wm", "transient", path(), app.path());
  set_resizable(false, false);
  // Hidden until the window behind it has drawn itself (see show_when_drawn).
  withdraw();
  if (duration_s <= 0) {
    const std::string ffmpeg = ravik_core::ffmpeg_path();
    duration_s = ffmpeg.empty() ? 0.0 : ravik_core::probe_duration(ffmpeg, path_);
  }
  build(duration_s, warnings);

  update_idletasks();
  set_geometry_px(std::nullopt, std::nullopt,
                  interp().call_int({"winfo", "rootx", app.path()}) + 30,
                  interp().call_int({"winfo", "rooty", app.path()}) + 60);
  show_when_drawn();
  timers().after(RAISE_MS, [this] { lift(); });
  if (links_.support) timers().after(SUPPORT_START_MS, [this] { whatsapp(); });
}

// The dialog comes as a video was added to the recent list, whose new row has just resized the
// main window. Windows (under Wine at least) shows a resized window's widgets black until they
// have redrawn, which takes several rounds of the event loop (the new size, the packing of the
// widgets, their paint requests, their redraws at idle): shown at once, the dialog would stand
// on a main window of black blocks until then. It is shown once the event loop has nothing
// left to do.
void ResultDialog::show_when_drawn() {
  timers().after(0, [self = ui::Ref(*this)] {
    self.get()->interp().update();
    // The dialog may have been closed meanwhile.
    if (ResultDialog* dialog = self.get()) dialog->deiconify();
  });
}

void ResultDialog::build(double duration_s, const std::vector<std::string>& warnings) {
  auto& card = add<ui::Frame>({.corner_radius = 16,
                               .border_width = 1,
                               .fg_color = std::string(CARD),
                               .border_color = std::string(LINE)});
  card.pack({.fill = ui::Fill::both, .expand = true, .padx = 14, .pady = 14});
  // The card keeps one width whatever its texts say: the lines below wrap within it, so a
  // new message changes the height at most, never the width or the buttons.
  card.add<ui::Frame>({.width = TEXT_WIDTH + 2 * TEXT_MARGIN,
                       .height = 1,
                       .fg_color = std::string(ui::transparent)})
      .pack();
  card.add<ui::Label>(
          {.text = "Video hazırdır", .font = {19, true}, .text_color = std::string(GREEN)})
      .pack({.anchor = "w", .padx = TEXT_MARGIN, .pady = {15, 2}});
  card.add<ui::Label>({.text = file_name(path_),
                       .font = {13},
                       .text_color = std::string(TXT),
                       .wraplength = TEXT_WIDTH,
                       .justify = "left"})
      .pack({.anchor = "w", .padx = TEXT_MARGIN});
  card.add<ui::Label>({.text = ravik_core::fmt_time(duration_s) + "  ·  " +
                               ravik_core::human_size(file_size(path_)),
                       .font = {12},
                       .text_color = std::string(MUT)})
      .pack({.anchor = "w", .padx = 18, .pady = {2, 8}});
  for (std::size_t i = 0; i < warnings.size() && i < WARNINGS_SHOWN; ++i) {
    card.add<ui::Label>({.text = "⚠ " + ravik_core::first_chars(warnings[i], WARNING_CHARS),
                         .font = {11},
                         .text_color = std::string(AMBER),
                         .wraplength = TEXT_WIDTH,
                         .justify = "left"})
        .pack({.anchor = "w", .padx = TEXT_MARGIN});
  }

  auto& grid = card.add<ui::Frame>({.fg_color = std::string(ui::transparent)});
  // Under the last button as much space as above the heading, when no message shows.
  grid.pack({.fill = ui::Fill::x, .anchor = "w", .padx = 14, .pady = {8, 10}});
  grid.grid_columnconfigure(0, 1, "b");
  grid.grid_columnconfigure(1, 1, "b");
  add_button(
      grid, 0, 0, "Aç", "play",
      [this] {
        if (links_.open_path) links_.open_path(path_);
      },
      ACC_FILL, ACC_FILL_H, WHITE);
  add_button(grid, 0, 1, "Qovluqda göstər", "folder", [this] {
    if (links_.show_in_folder) links_.show_in_folder(path_);
  });
  add_button(grid, 1, 0, "WhatsApp üçün", "wa", [this] { whatsapp(); });
  add_button(grid, 1, 1, "Kopyala", "copy", [this] { copy(); });
  // The delete button takes the whole last row: alone in one of two cells it looked like a
  // button gone missing beside it.
  add_button(
      grid, 2, 0, "Sil", "trash", [this] { delete_video(); }, RED_DEEP, RED_DARK, TXT, 2);

  // Packed by say() once there is a message: an empty line would leave a band under the
  // buttons.
  message_line_ = &card.add<ui::Label>({.text = "",
                                        .font = {12},
                                        .text_color = std::string(GREEN),
                                        .wraplength = TEXT_WIDTH,
                                        .justify = "left"});
}

void ResultDialog::add_button(ui::Frame& grid, int row, int column, const std::string& text,
                              const char* icon, std::function<void()> command,
                              std::string_view color, std::string_view hover,
                              std::string_view text_color, int columnspan) {
  auto& button = grid.add<ui::Button>({.text = "  " + text,
                                       .image = icon_img(icon, TXT, 16),
                                       .height = 42,
                                       .corner_radius = 10,
                                       .fg_color = std::string(color),
                                       .hover_color = std::string(hover),
                                       .text_color = std::string(text_color),
                                       .font = {13, true},
                                       .command = std::move(command)});
  button.grid({.row = row,
               .column = column,
               .columnspan = columnspan,
               .sticky = "ew",
               .padx = 4,
               .pady = 4});
  buttons_.push_back(&button);
}

void ResultDialog::say(const std::string& text, std::string_view color) {
  message_line_->set_text(text);
  message_line_->set_text_color(color);
  if (text.empty()) {
    message_line_->pack_forget();
  } else if (interp().call("winfo", "manager", message_line_->path()).empty()) {
    message_line_->pack({.anchor = "w", .padx = TEXT_MARGIN, .pady = {0, 14}});
  }
}

void ResultDialog::copy(const std::string& path) {
  if (copy_file_to_clipboard(interp(), path.empty() ? path_ : path))
    say("Kopyalandı — WhatsApp, Telegram və ya qovluqda Ctrl+V basın.", GREEN);
  else
    say("Kopyalanmadı — \"Qovluqda göstər\" ilə faylı özünüz götürün.", AMBER);
}

void ResultDialog::delete_video() {
  if (!tk::ask_yes_no(interp(), path(), "Sil", "Video silinsin?")) return;
  // The dialog may have been closed while the question was open: then nothing is deleted.
  if (!exists()) return;
  std::string error = platform::delete_file(path_);
  if (error.empty()) {
    const std::string small = ravik_core::small_copy_path(path_);
    if (file_exists(small)) error = platform::delete_file(small);
  }
  if (!error.empty()) {
    tk::show_error(interp(), path(), "Sil", error);
    return;
  }
  if (links_.recent_refresh) links_.recent_refresh();
  destroy();
}

void ResultDialog::whatsapp() {
  if (compressing_) return;
  say("WhatsApp üçün kiçildilir…", MUT);
  // The answer reaches the dialog on the window thread, and only while the dialog is there.
  auto answer = [dialog = ui::Ref(*this)](std::optional<std::string> small, std::string error) {
    return message::Reply{[dialog, small = std::move(small), error = std::move(error)] {
      if (ResultDialog* open = dialog.get()) open->compressed(small, error);
    }};
  };
  compress_worker_.run(
      [answer, video = path_]() -> std::optional<QueueMessage> {
        return answer(ravik_core::compress(video), {});
      },
      [answer](const std::string& error) { return answer(std::nullopt, error); });
  compressing_ = true;
}

void ResultDialog::compressed(const std::optional<std::string>& small, const std::string& error) {
  compressing_ = false;
  if (!small) {
    say(ravik_core::first_chars(error, COMPRESS_ERROR_CHARS), AMBER);
    return;
  }
  hand_over(*small);
}

// The small copy goes to the clipboard, then the message; in support mode the support chat
// opens in the browser and the file is shown in its folder, in this order.
void ResultDialog::hand_over(const std::string& small) {
  const bool ok = copy_file_to_clipboard(interp(), small);
  say("Hazırdır: " + file_name(small) + " (" + ravik_core::human_size(file_size(small)) + "). " +
          (ok ? "Kopyalandı — WhatsApp-da söhbəti açıb Ctrl+V basın." : "Faylı qovluqdan götürün."),
      GREEN);
  if (!links_.support) return;
  if (links_.open_url)
    links_.open_url(
        whatsapp_url(WA_HOST, VENDOR_WA, whatsapp_greeting(links_.shop, links_.app_info)));
  if (links_.show_in_folder) links_.show_in_folder(small);
}

}  // namespace tq_ravik
