/*
 * Turns raw inotify records into named events: watch() stores each folder beside its watch
 * descriptor, and take() drains the queue and looks those descriptors up to restore the folder.
 * Between calls the events wait in the kernel.
 */
#include "tests/support/x11/folder_events.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ravik_test {

FolderEvents::FolderEvents() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("inotify_init1 failed");
}

FolderEvents::~FolderEvents() {
  ::close(fd_);
}

void FolderEvents::watch(const std::filesystem::path& folder) {
  const int wd = inotify_add_watch(
      fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_DELETE);
  if (wd < 0) throw std::runtime_error("inotify_add_watch failed: " + folder.string());
  watches_.emplace_back(wd, folder.string());
}

std::vector<FolderEvents::Event> FolderEvents::take() {
  std::vector<Event> events;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // With the non-blocking descriptor an empty queue gives -1 (EAGAIN), which ends the loop
    // instead of making the test wait.
    if (n <= 0) break;
    for (char* at = buffer; at < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      // Records vary in length: e->len, padding included, follows the fixed header.
      at += sizeof(inotify_event) + e->len;
      std::string folder;
      for (const auto& [wd, path] : watches_)
        if (wd == e->wd) folder = path;
      const std::string name = e->len ? std::string(e->name) : std::string();
      // Drops records about the folder itself, which carry no name, and a queue overflow, whose wd
      // of -1 matches no watch.
      if (folder.empty() || name.empty()) continue;
      Event::Kind kind = Event::Kind::created;
      if (e->mask & IN_MOVED_TO)
        kind = Event::Kind::moved_in;
      else if (e->mask & IN_MOVED_FROM)
        kind = Event::Kind::moved_out;
      else if (e->mask & IN_CLOSE_WRITE)
        kind = Event::Kind::closed_written;
      else if (e->mask & IN_DELETE)
        kind = Event::Kind::removed;
      events.push_back(Event{kind, folder, name});
    }
  }
  return events;
}

}  // namespace ravik_test
