// Requests from outside to end the program, so that a recording can be finished first
// instead of the process simply dying.
//
// Linux: SIGTERM (what a session's end, `kill` and service managers send) and SIGINT (Ctrl+C
// in the terminal that started the program). Their handlers only write a byte into a pipe; a
// background thread reads it and calls the function, so nothing unsafe runs in a handler.
// Windows: a program with windows and no console gets no such request; it is asked to close
// through its windows (the window manager's close, which asks the close question) and is
// ended by the session like any other. Nothing is installed there.
#pragma once

#include <functional>

namespace platform {

// From now on every request calls `on_request` on a background thread (never on the thread
// that was interrupted), instead of ending the process. A later call replaces the function.
// `on_request` must not throw; it should only hand the request over (put a message into a
// queue), since a second request may come while it runs.
void on_termination_request(std::function<void()> on_request);

}  // namespace platform
