#include "platform/hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <vector>

#include "platform/x11/display_connection.h"

namespace platform {

struct HotkeyListener::State {
  std::atomic<bool> stopping{false};
  int wake[2] = {-1, -1};  // a pipe whose read end wakes the loop for stop()
};

namespace {

constexpr unsigned int BASE_MODIFIERS = ControlMask | ShiftMask;

struct Binding {
  Hotkey key;
  KeyCode code;
};

// The modifier bit that Num Lock sets, or 0 when no modifier carries it.
unsigned int num_lock_mask(Display* display) {
  KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned int mask = 0;
  for (int mod = 0; map && num_lock && mod < 8; ++mod) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[mod * map->max_keypermod + i] == num_lock) mask = 1u << mod;
    }
  }
  if (map) XFreeModifiermap(map);
  return mask;
}

// Caps Lock and Num Lock change the modifier state, so each lock combination is its own grab.
std::vector<unsigned int> modifier_variants(unsigned int num_lock) {
  std::vector<unsigned int> variants{BASE_MODIFIERS, BASE_MODIFIERS | LockMask};
  if (num_lock) {
    variants.push_back(BASE_MODIFIERS | num_lock);
    variants.push_back(BASE_MODIFIERS | LockMask | num_lock);
  }
  return variants;
}

// Grabs every variant of one shortcut, or none: when another client holds one of them the
// shortcut stays wholly with that client.
bool grab_all(x11::DisplayConnection& connection, KeyCode code,
              const std::vector<unsigned int>& variants) {
  Display* display = connection.get();
  Window root = DefaultRootWindow(display);
  std::vector<unsigned int> taken;
  for (unsigned int mods : variants) {
    XGrabKey(display, code, mods, root, False, GrabModeAsync, GrabModeAsync);
    if (connection.sync() != Success) {
      for (unsigned int held : taken) XUngrabKey(display, code, held, root);
      connection.sync();
      return false;
    }
    taken.push_back(mods);
  }
  return true;
}

// Whether a key press carries exactly Ctrl+Shift, the lock keys aside.
bool has_shortcut_modifiers(unsigned int state, unsigned int num_lock) {
  constexpr unsigned int any_modifier =
      ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
  return (state & any_modifier & ~num_lock) == BASE_MODIFIERS;
}

// Without detectable auto-repeat the server sends a release and a press with one time stamp
// for every repeat; such a release is not the end of the press.
bool is_repeat_release(Display* display, const XKeyEvent& release) {
  if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode &&
         next.xkey.time == release.time;
}

// Reads every queued event and reports new presses. `down` remembers which shortcut keys are
// held, so the repeats of a held key fire nothing.
void drain_events(Display* display, const std::vector<Binding>& bindings, unsigned int num_lock,
                  bool detectable_repeat, std::array<bool, 2>& down,
                  const std::function<void(Hotkey)>& on_press) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    for (const Binding& binding : bindings) {
      if (event.xkey.keycode != binding.code) continue;
      bool& is_down = down[static_cast<int>(binding.key) - 1];
      if (event.type == KeyRelease) {
        if (detectable_repeat || !is_repeat_release(display, event.xkey)) is_down = false;
      } else if (!is_down && has_shortcut_modifiers(event.xkey.state, num_lock)) {
        is_down = true;
        on_press(binding.key);
      }
    }
  }
}

// Waits until the server sends something or stop() writes to the wake pipe.
void wait_for_input(Display* display, int wake_fd) {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  poll(fds, 2, -1);
}

}  // namespace

HotkeyListener::HotkeyListener() : state_(std::make_unique<State>()) {
  if (pipe(state_->wake) == 0) {
    for (int fd : state_->wake) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

HotkeyListener::~HotkeyListener() {
  for (int fd : state_->wake) {
    if (fd >= 0) close(fd);
  }
}

// The connection is this thread's own: Xlib connections are not shared between threads here.
void HotkeyListener::run(const std::function<void(Hotkey)>& on_press) {
  x11::DisplayConnection connection;
  Display* display = connection.get();
  std::vector<Binding> bindings;
  std::vector<unsigned int> variants;
  unsigned int num_lock = 0;
  Bool detectable = False;
  if (display) {
    // With detectable auto-repeat a held key sends presses and one release at the end.
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    num_lock = num_lock_mask(display);
    variants = modifier_variants(num_lock);
    for (auto [key, sym] : {std::pair{Hotkey::toggle, XK_r}, std::pair{Hotkey::pause, XK_p}}) {
      KeyCode code = XKeysymToKeycode(display, sym);
      if (code && grab_all(connection, code, variants)) bindings.push_back({key, code});
    }
  }
  std::array<bool, 2> held{};
  for (const Binding& binding : bindings) held[static_cast<int>(binding.key) - 1] = true;
  report_listening(held);
  if (!display || state_->wake[0] < 0) return;

  std::array<bool, 2> down{};
  while (!state_->stopping) {
    drain_events(display, bindings, num_lock, detectable, down, on_press);
    if (state_->stopping) break;
    wait_for_input(display, state_->wake[0]);
  }
  Window root = DefaultRootWindow(display);
  for (const Binding& binding : bindings) {
    for (unsigned int mods : variants) XUngrabKey(display, binding.code, mods, root);
  }
  connection.sync();
}

void HotkeyListener::stop() {
  state_->stopping = true;
  if (state_->wake[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(state_->wake[1], &byte, 1);
  }
}

}  // namespace platform
