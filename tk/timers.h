// Timers that belong to a window (Tk's `after`, without script text).
//
// Keep a Timers object as a member of the class whose methods the timers call: when that
// object is destroyed, every timer it still has pending is cancelled, so no timer ever calls
// into a window that is gone. Errors thrown by a timer's function are caught like those of
// any other callback (see interp.h). Window thread only.
//
//   tk::Timers timers_;
//   timers_.after(500, [this] { tick(); });
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tq_ravik::tk {

class Timers {
 public:
  using Id = std::uint64_t;

  Timers();
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Calls `fn` once, `delay_ms` milliseconds from now (0: as soon as the event loop runs).
  Id after(int delay_ms, std::function<void()> fn);
  // Calls `fn` once when the event loop is next idle.
  Id after_idle(std::function<void()> fn);
  // Cancels a pending timer; an id that already ran or was cancelled is ignored.
  void cancel(Id id);
  void cancel_all();
  bool pending(Id id) const { return entries_.count(id) != 0; }
  std::size_t pending_count() const { return entries_.size(); }

  struct Entry;

 private:
  static void fire(void* data);

  Id next_id_ = 0;
  std::map<Id, std::unique_ptr<Entry>> entries_;
};

}  // namespace tq_ravik::tk
