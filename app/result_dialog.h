// The window that opens when a recording has become a video: its name, length, size and the
// recording's first warnings, and five actions on it: open it, show it in its folder, make a
// small copy for WhatsApp, copy the file to the clipboard, delete it with its small copy.
// Not modal; one per finished video, several may be open at once. In support mode it starts
// the WhatsApp hand-off by itself and then opens the vendor's support chat.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_queue.h"
#include "app/palette.h"
#include "app/ui/ui.h"
#include "app/worker.h"

namespace tq_ravik {

// What the dialog reads of the main window, and how it reaches the desktop, the main window's
// recent list and its queue (where the small copy's worker leaves its answer).
struct ResultDialogLinks {
  bool support = false;  // support mode: WhatsApp starts by itself, then the support chat
  std::string shop;      // the shop's name for the greeting, or empty
  std::string app_info;  // the calling application for the greeting, or empty
  std::function<void()> recent_refresh;
  std::function<void(const std::string& path)> open_path;
  std::function<void(const std::string& path)> show_in_folder;
  std::function<void(const std::string& url)> open_url;
  std::shared_ptr<MessageQueue> queue;
};

class ResultDialog : public ui::Toplevel {
 public:
  // Builds the dialog for the video at `video` as a window of `app` (the main window), with the
  // recording's warnings, and shows it 30 pixels right of and 60 below the corner of the main
  // window's content area. Shows `duration_s` as the video's length; when that is 0 (unknown),
  // probes the length with ffmpeg first, on this thread.
  ResultDialog(ui::Widget& app, ResultDialogLinks links, std::string video,
               const std::vector<std::string>& warnings, double duration_s = 0.0);

  // The video this dialog acts on.
  const std::string& video_path() const { return path_; }
  ui::Label& message_line() { return *message_line_; }
  // The buttons in the order of the grid: "Aç", "Qovluqda göstər", "WhatsApp üçün",
  // "Kopyala", "Sil".
  const std::vector<ui::Button*>& buttons() const { return buttons_; }

  // Internal steps, public for tests; the buttons call them.
  // Puts `path` (the dialog's video when empty) on the clipboard and says how that went.
  void copy(const std::string& path = "");
  // Asks, then deletes the video and its small copy, refreshes the recent list and closes.
  void delete_video();
  // Makes the small copy on a worker and hands it over when it is ready. A press while the
  // dialog's own small copy is still being made is ignored.
  void whatsapp();
  bool compressing() const { return compressing_; }
  // Shows `text` in the message line in `color`; the line takes room under the buttons only
  // while it has something to say.
  void say(const std::string& text, std::string_view color);

 private:
  void show_when_drawn();
  void build(double duration_s, const std::vector<std::string>& warnings);
  void add_button(ui::Frame& grid, int row, int column, const std::string& text, const char* icon,
                  std::function<void()> command, std::string_view color = FILL,
                  std::string_view hover = FILL_H, std::string_view text_color = TXT,
                  int columnspan = 1);
  // The small-copy worker's answer, on the window thread: the copy's path, or the error.
  void compressed(const std::optional<std::string>& small, const std::string& error);
  void hand_over(const std::string& small);

  ResultDialogLinks links_;
  std::string path_;
  ui::Label* message_line_ = nullptr;
  std::vector<ui::Button*> buttons_;
  bool compressing_ = false;
  Worker compress_worker_{links_.queue};
};

}  // namespace tq_ravik
