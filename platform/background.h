// Fire-and-forget work for the platform layer: a request that must not hold up the window
// (a hand-off to the desktop) runs on a short-lived thread of its own. The platform layer
// stands below the program's windows and their queue, so nothing comes back from it.
#pragma once

#include <cstddef>
#include <functional>

namespace platform {

// Runs `work` on a thread of its own and returns at once. Whatever `work` throws is dropped,
// and when no thread can be started `work` does not run at all.
void in_background(std::function<void()> work);
// How many pieces of such work have been handed over and not yet ended.
std::size_t background_work_running();

}  // namespace platform
