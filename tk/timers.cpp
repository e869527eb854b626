/*
 * Runs C++ functions from Tcl's timer and idle queues. Both scheduling calls keep an Entry in the
 * owner's map and hand Tcl its raw address; fire or cancel takes it out again. An id therefore
 * counts as pending until just before its function starts.
 */
#include "tk/timers.h"

#include <tcl.h>

#include "tk/interp.h"

namespace tq_ravik::tk {

struct Timers::Entry {
  Timers* owner = nullptr;
  Id id = 0;
  bool idle = false;
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

Timers::Timers() = default;

Timers::~Timers() {
  cancel_all();
}

Timers::Id Timers::after(int delay_ms, std::function<void()> fn) {
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  // Counting starts at 1, so 0 is never the id of a timer.
  entry->id = ++next_id_;
  entry->fn = std::move(fn);
  entry->token = Tcl_CreateTimerHandler(delay_ms < 0 ? 0 : delay_ms, &Timers::fire, entry.get());
  Id id = entry->id;
  entries_.emplace(id, std::move(entry));
  return id;
}

Timers::Id Timers::after_idle(std::function<void()> fn) {
  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->id = ++next_id_;
  entry->idle = true;
  entry->fn = std::move(fn);
  Tcl_DoWhenIdle(&Timers::fire, entry.get());
  Id id = entry->id;
  entries_.emplace(id, std::move(entry));
  return id;
}

void Timers::cancel(Id id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry* entry = it->second.get();
  // Tcl finds an idle call by its procedure and data pointer, a timer by its token. Either must be
  // withdrawn before the erase below frees the entry Tcl points to.
  if (entry->idle)
    Tcl_CancelIdleCall(&Timers::fire, entry);
  else
    Tcl_DeleteTimerHandler(entry->token);
  entries_.erase(it);
}

void Timers::cancel_all() {
  while (!entries_.empty()) cancel(entries_.begin()->first);
}

// Tcl's entry into a timer: the entry leaves its owner before the function runs, so the
// function may cancel timers or destroy the owner itself.
void Timers::fire(void* data) {
  auto* entry = static_cast<Entry*>(data);
  Timers* owner = entry->owner;
  // Moved to the stack because the erase destroys the entry that held it.
  std::function<void()> fn = std::move(entry->fn);
  owner->entries_.erase(entry->id);
  CallbackScope scope;
  run_reporting_errors(fn);
}

}  // namespace tq_ravik::tk
