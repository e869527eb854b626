#include "platform/hotkeys.h"

#include <windows.h>

#include <array>
#include <atomic>

namespace platform {

struct HotkeyListener::State {
  std::atomic<bool> stopping{false};
  std::atomic<DWORD> thread_id{0};  // the thread in run(), once its message queue exists
};

namespace {

// MOD_NOREPEAT | MOD_SHIFT | MOD_CONTROL: a combination held down is one press.
constexpr UINT MODIFIERS = 0x4006;

struct Registration {
  Hotkey key;
  UINT virtual_key;
};
constexpr std::array<Registration, 2> REGISTRATIONS{
    {{Hotkey::toggle, 0x52}, {Hotkey::pause, 0x50}}};

}  // namespace

HotkeyListener::HotkeyListener() : state_(std::make_unique<State>()) {}

HotkeyListener::~HotkeyListener() = default;

// With no window given, Windows binds the hotkeys to this thread and posts WM_HOTKEY to its
// message queue, so registering and the loop share the thread.
void HotkeyListener::run(const std::function<void(Hotkey)>& on_press) {
  MSG msg;
  // Makes the thread's message queue exist, so that stop() can post WM_QUIT to it.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  state_->thread_id = GetCurrentThreadId();

  std::array<bool, 2> registered{};
  for (const Registration& r : REGISTRATIONS) {
    int id = static_cast<int>(r.key);
    registered[id - 1] = RegisterHotKey(nullptr, id, MODIFIERS, r.virtual_key) != 0;
  }
  report_listening(registered);

  // A WM_QUIT posted by stop() before the loop began waits in the queue; the flag covers a
  // stop() that came before the queue existed.
  while (!state_->stopping) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (msg.message != WM_HOTKEY) continue;  // the thread owns no window to dispatch to
    on_press(msg.wParam == 1 ? Hotkey::toggle : Hotkey::pause);
  }
  for (const Registration& r : REGISTRATIONS) {
    int id = static_cast<int>(r.key);
    if (registered[id - 1]) UnregisterHotKey(nullptr, id);
  }
}

void HotkeyListener::stop() {
  state_->stopping = true;
  if (DWORD id = state_->thread_id) PostThreadMessageW(id, WM_QUIT, 0, 0);
}

}  // namespace platform
