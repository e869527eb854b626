/*
 * Replaces the two desktop services that open files and folders with recorders a test can
 * question. One is a shell script named xdg-open, the other a private D-Bus session bus, with or
 * without a Python file manager on it. Both leave their records as files in a temp folder, and the
 * calls() methods read these back, so a record outlasts the process that wrote it. The functions
 * at the end list this process's own children from /proc.
 */
#include "tests/support/desktop_stand_ins.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace ravik_test {

namespace fs = std::filesystem;

namespace {

// The file's complete lines: a line still being written has no line end yet.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  // The file may not exist before the first call; that means no lines, not an error.
  if (!fs::exists(file)) return lines;
  std::string bytes = read_file(file);
  std::size_t start = 0;
  // Only text closed by a line end is kept: "a\nb" gives just "a" until the second line end
  // arrives.
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

// Children of this process by state: 'Z' for zombies, anything else for running ones.
std::vector<int> children(bool zombies) {
  std::vector<int> found;
  const std::string me = std::to_string(getpid());
  std::error_code ec;
  // Processes come and go while the folder is read: errors end the walk instead of throwing.
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    std::size_t close = stat.rfind(')');
    // The file of a process that has just ended reads as empty and is skipped here.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && (state == "Z") == zombies) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace

// The script writes the argument count and the arguments, each ended by a zero byte, under a
// hidden name and then renames the file, so calls() never meets half a record. If "hold" exists,
// the record waits in "held" until "release" appears or 600 sleeps of 0.1 s, about a minute, have
// passed; it then moves to "calls" either way. Files are named by the script's process id.
XdgOpenStandIn::XdgOpenStandIn() {
  fs::create_directories(bin());
  fs::create_directories(folder_.path() / "calls");
  fs::create_directories(folder_.path() / "held");
  const std::string dir = folder_.path().string();
  const fs::path script = bin() / "xdg-open";
  // Absolute program paths: a test may leave nothing else on PATH.
  write_file(script,
             "#!/bin/sh\n"
             "dir='" +
                 dir +
                 "'\n"
                 "printf '%s\\0' \"$#\" \"$@\" > \"$dir/calls/.$$\"\n"
                 "if [ -e \"$dir/hold\" ]; then\n"
                 "  /bin/mv \"$dir/calls/.$$\" \"$dir/held/$$\"\n"
                 "  i=0\n"
                 "  while [ ! -e \"$dir/release\" ] && [ $i -lt 600 ]; do\n"
                 "    /bin/sleep 0.1; i=$((i + 1))\n"
                 "  done\n"
                 "  /bin/mv \"$dir/held/$$\" \"$dir/calls/$$\"\n"
                 "else\n"
                 "  /bin/mv \"$dir/calls/.$$\" \"$dir/calls/$$\"\n"
                 "fi\n");
  // Without the execute bit a search of PATH would pass the script over.
  fs::permissions(script, fs::perms::owner_all);
}

// One inner list per finished call, without the leading count. The folder is read in no particular
// order, so the lists need not follow the order of the calls. Zero bytes as separators keep blanks
// and line ends inside arguments intact.
std::vector<std::vector<std::string>> XdgOpenStandIn::calls() const {
  std::vector<std::vector<std::string>> all;
  for (const auto& entry : fs::directory_iterator(folder_.path() / "calls")) {
    if (entry.path().filename().string().starts_with(".")) continue;
    std::string bytes = read_file(entry.path());
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      fields.push_back(bytes.substr(start, end - start));
    }
    // A call with two arguments has three fields, "2" first; a different count means the record is
    // damaged.
    if (fields.empty() || std::to_string(fields.size() - 1) != fields.front()) {
      throw std::runtime_error("xdg-open stand-in wrote a broken record");
    }
    all.emplace_back(fields.begin() + 1, fields.end());
  }
  return all;
}

// Must come before the call it is to stop, since the script looks for this file just once.
void XdgOpenStandIn::hold() {
  write_file(folder_.path() / "hold", "");
}

// The file stays, so calls made afterwards are no longer held up, though "hold" is still there.
void XdgOpenStandIn::release() {
  write_file(folder_.path() / "release", "");
}

bool XdgOpenStandIn::holding_one() const {
  return !fs::is_empty(folder_.path() / "held");
}

// Starts the bus first, as the file manager needs its address. Each wait also ends when the
// process dies, so a failed start is reported at once and not after the full timeout; the second
// check of running() tells the two endings apart.
FileManagerStandIn::FileManagerStandIn(bool with_file_manager) {
  const fs::path dir = folder_.path();
  const fs::path socket = dir / "bus";
  address_ = "unix:path=" + socket.string();
  write_file(dir / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>" +
                 address_ +
                 "</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n"
                 "  </policy>\n"
                 "</busconfig>\n");
  // With --nofork the daemon stays the process started here, so its pid is the one pids() reports
  // and stopping it stops the bus.
  bus_ = std::make_unique<TestProcess>(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile",
                               "--config-file=" + (dir / "bus.conf").string()},
      std::map<std::string, std::string>{}, ProcessOptions{.quiet = true});
  if (!wait_until([&] { return fs::exists(socket) || !bus_->running(); }) || !bus_->running()) {
    throw std::runtime_error("the private D-Bus session bus did not start");
  }
  if (!with_file_manager) return;
  // Debian's own Python: its D-Bus and GLib modules come from Debian's packages, which a
  // Python of another installation on PATH would not see.
  const fs::path ready = dir / "ready";
  file_manager_ = std::make_unique<TestProcess>(
      std::vector<std::string>{"/usr/bin/python3",
                               RAVIK_SOURCE_DIR "/tests/support/file_manager_stand_in.py",
                               (dir / "calls.jsonl").string(), ready.string()},
      std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address_}});
  if (!wait_until([&] { return fs::exists(ready) || !file_manager_->running(); }) ||
      !file_manager_->running()) {
    throw std::runtime_error("the stand-in file manager did not come up");
  }
}

// The file manager ends first, while its bus is still there; when none was started the reset does
// nothing.
FileManagerStandIn::~FileManagerStandIn() {
  file_manager_.reset();
  bus_.reset();
}

// Each line is one JSON object, in the order written. A line that is not JSON or lacks "uris"
// throws.
std::vector<std::vector<std::string>> FileManagerStandIn::calls() const {
  std::vector<std::vector<std::string>> all;
  for (const std::string& line : lines_of(folder_.path() / "calls.jsonl")) {
    all.push_back(nlohmann::json::parse(line).at("uris").get<std::vector<std::string>>());
  }
  return all;
}

// These are children of this process as well, so running_children() lists them too.
std::vector<int> FileManagerStandIn::pids() const {
  std::vector<int> all{bus_->pid()};
  if (file_manager_) all.push_back(file_manager_->pid());
  return all;
}

// Read from the same lines as calls(), so equal positions describe the same call.
std::vector<std::string> FileManagerStandIn::startup_ids() const {
  std::vector<std::string> all;
  for (const std::string& line : lines_of(folder_.path() / "calls.jsonl")) {
    all.push_back(nlohmann::json::parse(line).at("startup_id").get<std::string>());
  }
  return all;
}

// Children that have ended but that this process has not yet waited for.
std::vector<int> zombie_children() {
  return children(true);
}

// Every child that is not a zombie, sleeping and stopped ones included.
std::vector<int> running_children() {
  return children(false);
}

}  // namespace ravik_test
