#include "app/leftover_recordings.h"

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "core/constants.h"
#include "core/paths.h"
#include "platform/utf8_path.h"
#include "tk/dialogs.h"

namespace tq_ravik {

namespace {

constexpr const char* MADE = "Yarımçıq qalmış yazıdan video hazırlandı: ";
constexpr const char* NOT_MADE = "Yarımçıq qalmış yazıdan video hazırlanmadı: ";
constexpr const char* KEPT = "Yazılan hissələr bu qovluqda saxlanılıb: ";
constexpr int REPORT_RETRY_MS = 1000;

std::string file_name(const std::string& path) {
  return platform::from_path(platform::to_path(path).filename());
}

// The new videos, oldest first: each goes to the head of the recent list in turn, so the
// newest ends up first. Their names begin with the prefix and the time, which sort alike.
std::vector<std::string> videos_oldest_first(const std::vector<ravik_core::Recovered>& outcomes) {
  std::vector<std::string> videos;
  for (const auto& outcome : outcomes) {
    if (outcome.kind == ravik_core::Recovered::Kind::video) videos.push_back(outcome.video);
  }
  std::sort(videos.begin(), videos.end(),
            [](const std::string& a, const std::string& b) { return file_name(a) < file_name(b); });
  return videos;
}

}  // namespace

std::string recovered_status(const std::vector<ravik_core::Recovered>& outcomes) {
  std::vector<std::string> videos = videos_oldest_first(outcomes);
  if (videos.empty()) return "";
  std::string names;
  for (auto it = videos.rbegin(); it != videos.rend(); ++it)
    names += (names.empty() ? "" : ", ") + file_name(*it);
  return MADE + names;
}

std::string recovery_failures(const std::vector<ravik_core::Recovered>& outcomes) {
  std::string text;
  for (const auto& outcome : outcomes) {
    if (outcome.kind != ravik_core::Recovered::Kind::failed || outcome.reported_before) continue;
    if (!text.empty()) text += "\n\n";
    text += NOT_MADE + outcome.error + "\n" + KEPT + outcome.folder;
  }
  return text;
}

LeftoverRecordings::LeftoverRecordings(App& app) : app_(app), worker_(app.shared_queue()) {}

void LeftoverRecordings::start() {
  const std::string out_dir = app_.stored_settings().out_dir;
  const std::string prefix = app_.support() ? "Problem" : "Ekran";
  worker_.run(
      [this, out_dir, prefix]() -> std::optional<QueueMessage> {
        std::vector<ravik_core::Recovered> outcomes =
            ravik_core::recover_recordings(out_dir, ravik_core::ffmpeg_path(), prefix);
        if (outcomes.empty()) return std::nullopt;
        // Run by the window's queue pump, which stops with the window: `this`, which the
        // window owns, is still there.
        return message::Reply{[this, outcomes = std::move(outcomes)] { arrived(outcomes); }};
      },
      // Nothing the user could act on: the folders stay for the next start.
      [](const std::string&) -> QueueMessage { return message::Reply{}; });
}

void LeftoverRecordings::arrived(const std::vector<ravik_core::Recovered>& outcomes) {
  std::vector<std::string> videos = videos_oldest_first(outcomes);
  if (!videos.empty()) {
    ravik_core::Settings& settings = app_.stored_settings();
    for (const std::string& video : videos) settings.recent = recent_with(settings.recent, video);
    ravik_core::save_config(settings);
    app_.recent_refresh();
    // A recording under way has the status line for itself.
    if (!app_.flow().rec()) app_.flow().status().set_text(recovered_status(outcomes));
  }
  const std::string failures = recovery_failures(outcomes);
  if (!failures.empty()) report_failures(failures);
}

void LeftoverRecordings::report_failures(const std::string& text) {
  if (app_.flow().rec()) {
    app_.timers().after(REPORT_RETRY_MS, [this, text] { report_failures(text); });
    return;
  }
  tk::show_error(app_.interp(), app_.path(), std::string(ravik_core::APP_NAME), text);
}

}  // namespace tq_ravik
