// Requests from outside to end the program, so that a recording can be finished first
// instead of the process simply dying.
//
// Linux: SIGTERM (what a session's end, `kill` and service managers send) and SIGINT (Ctrl+C
// in the terminal that started the program). Their handlers only write a byte into a pipe; a
// background thread reads it and calls the function, so nothing unsafe runs in a handler.
// Windows: the end of the user's session (log-off, shut-down, restart, an installer's restart
// manager). The system asks every top-level window (WM_QUERYENDSESSION), tells them it ends
// (WM_ENDSESSION) and ends the process once they have all answered; Tk's windows let it go at
// once. A hidden top-level window on a thread of its own makes that end the request instead,
// and holds its answer while the program says that ending would lose work.
#pragma once

#include <functional>
#include <string>

namespace platform {

// From now on every request calls `on_request` on a background thread (never on the thread
// that was interrupted), instead of ending the process. A later call replaces the function.
// `on_request` must not throw; it should only hand the request over (put a message into a
// queue), since a second request may come while it runs.
void on_termination_request(std::function<void()> on_request);

// Ending the process now would lose work: `reason` says what, in the user's words. Windows
// shows it while a session's end waits (ShutdownBlockReasonCreate), and a session that ends
// meanwhile waits, after its request, until release_session_end() or the program's own end.
// Linux: nothing more (the request is all a session's end gives). Any thread; cheap to repeat.
void hold_session_end(const std::string& reason);
// Nothing would be lost any more: a session's end may take the process.
void release_session_end();

}  // namespace platform
