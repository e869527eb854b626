// Hand-offs through the freedesktop tools: xdg-open for files and addresses, the file
// manager's org.freedesktop.FileManager1.ShowItems over the session bus (dbus-send) to show a
// file selected. Each runs in the background (platform/background.h), on a thread that waits for
// exactly the children it started, so the window never waits, no zombie stays behind and no
// process-wide SIGCHLD handling is needed (which would steal the exit statuses ChildProcess
// waits for).
#include <filesystem>
#include <optional>

#include "platform/background.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/utf8_path.h"

namespace platform {
namespace {

// How long the file manager may take to answer before its folder is opened instead.
constexpr int SHOW_ITEMS_TIMEOUT_MS = 3000;

// Starts the program and waits for it; its exit status, or nothing when it could not start.
std::optional<int> run_and_reap(const std::vector<std::string>& argv) {
  try {
    ChildOptions options;
    options.end_with_program = false;  // what it opens stays open after this program ends
    ChildProcess child = ChildProcess::start(argv, options);
    return child.wait();
  } catch (const ProcessError&) {
    return std::nullopt;
  }
}

// An absolute form of the path, so that no path can be read as an option of the tool.
std::string absolute_form(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(to_path(path), ec);
  if (ec) return path.starts_with('/') ? path : "./" + path;
  return from_path(absolute.lexically_normal());
}

}  // namespace

void open_path(const std::string& path) {
  std::string target = absolute_form(path);
  in_background([target] { run_and_reap({"xdg-open", target}); });
}

void show_in_folder(const std::string& path) {
  std::string target = absolute_form(path);
  in_background([target] {
    if (run_and_reap(show_items_command(target, SHOW_ITEMS_TIMEOUT_MS)) == 0) return;
    std::string folder = from_path(to_path(target).parent_path());
    run_and_reap({"xdg-open", folder.empty() ? "/" : folder});
  });
}

void open_url(const std::string& url) {
  in_background([url] { run_and_reap({"xdg-open", url}); });
}

}  // namespace platform
