#include "platform/termination.h"

#include <windows.h>

#include <mutex>
#include <thread>
#include <utility>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// Posted to the listening window when the held reason changed: the block reason can only be
// set by the thread that made the window.
constexpr UINT REASON_CHANGED = WM_APP + 1;

// "Application reserved first shutdown range": the system asks this process before the ones
// at the default level 0x280, among them the ffmpeg processes that must still write the video.
constexpr DWORD SHUTDOWN_LEVEL = 0x3ff;

// Shared by the program's threads and the listening thread, which lives as long as the process:
// never destroyed, so no exit handler pulls it away from under that thread.
struct SessionEnd {
  std::mutex mutex;
  // Set while nothing would be lost (reason empty): a manual-reset event, so that the listening
  // thread can wait for it and for its messages at once.
  HANDLE released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  std::function<void()> on_request;
  std::wstring reason;    // what ending now would lose; empty: nothing
  HWND window = nullptr;  // the listening window, once it exists
};
SessionEnd& session_end() {
  static SessionEnd* const instance = new SessionEnd;
  return *instance;
}

// Shows or withdraws the reason Windows gives while a session's end waits for this program.
void show_reason(HWND window) {
  std::wstring reason;
  {
    std::lock_guard lock(session_end().mutex);
    reason = session_end().reason;
  }
  if (reason.empty())
    ShutdownBlockReasonDestroy(window);
  else
    ShutdownBlockReasonCreate(window, reason.c_str());
}

// Handles the messages that reached this thread: the ones other threads send (the system and
// the window thread send to every top-level window, WM_PALETTEISCHANGING among them, and each
// such send waits for the answer) and the ones posted to it. False once the thread is told to
// quit; the quit is posted again for the thread's own loop.
bool handle_waiting_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Waits until nothing would be lost, answering this thread's messages meanwhile: a thread that
// stopped answering them would hold every thread that sends to its windows (the window thread
// waited up to 2 s per window under Wine, on Windows it may wait for good), and the window
// thread is the one that has to stop the recording.
void wait_until_released() {
  SessionEnd& s = session_end();
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      if (s.reason.empty()) return;
    }
    // Without the event (the system refused it) the reason is looked at every 50 ms.
    const DWORD events = s.released ? 1 : 0;
    const DWORD woken = MsgWaitForMultipleObjectsEx(events, &s.released, s.released ? INFINITE : 50,
                                                    QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0 + events && !handle_waiting_messages()) return;
    if (woken == WAIT_FAILED) return;
  }
}

// The session ends: the program is asked to end, and this answer is held until nothing would
// be lost, since the system may end the process as soon as every window has answered.
void session_ends() {
  SessionEnd& s = session_end();
  std::function<void()> call;
  {
    std::lock_guard lock(s.mutex);
    call = s.on_request;
  }
  if (call) {
    try {
      call();
    } catch (...) {
      // A failing receiver loses the request; the session ends the process as it would.
    }
  }
  wait_until_released();
}

LRESULT CALLBACK listen(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case REASON_CHANGED:
      show_reason(window);
      return 0;
    case WM_QUERYENDSESSION:
      // Agreed at once: the video is written while the session waits in WM_ENDSESSION, with
      // the reason on the screen, rather than the end being called off.
      show_reason(window);
      return TRUE;
    case WM_ENDSESSION:
      if (w) session_ends();
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

// A top-level window, never shown: the session's messages go to every top-level window and
// pass message-only windows by. Its own thread answers them whatever the window thread does.
void run_listener() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = listen;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TarveloRavikSessionEnd";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
  if (!window) return;
  {
    std::lock_guard lock(session_end().mutex);
    session_end().window = window;
  }
  show_reason(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void install() {
  SetProcessShutdownParameters(SHUTDOWN_LEVEL, 0);
  try {
    std::thread(run_listener).detach();
  } catch (...) {
    // Without the thread the session ends the process as it ends any other.
  }
}

// Stores the reason and has the listening window show it, when it changed.
void set_reason(std::wstring reason) {
  SessionEnd& s = session_end();
  HWND window = nullptr;
  {
    std::lock_guard lock(s.mutex);
    if (s.reason == reason) return;
    s.reason = std::move(reason);
    window = s.window;
    if (s.released) {
      if (s.reason.empty())
        SetEvent(s.released);
      else
        ResetEvent(s.released);
    }
  }
  if (window) PostMessageW(window, REASON_CHANGED, 0, 0);
}

}  // namespace

void on_termination_request(std::function<void()> on_request) {
  {
    std::lock_guard lock(session_end().mutex);
    session_end().on_request = std::move(on_request);
  }
  static std::once_flag installed;
  std::call_once(installed, install);
}

void hold_session_end(const std::string& reason) {
  set_reason(win32::widen(reason));
}

void release_session_end() {
  set_reason(std::wstring());
}

}  // namespace platform
