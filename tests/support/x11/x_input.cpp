/*
 * Sends fake key, button and motion events through XTest and waits after each action until the X
 * server has handled it. Key names joined by plus signs are turned into keycodes, and clicks,
 * drags, held keys and lock changes are built from the basic presses and moves. Requests share one
 * connection, whose errors sync() turns into exceptions.
 */
#include "tests/support/x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/x11/display_connection.h"

namespace ravik_test {
namespace {

// Other names must be X keysym names, which are case-sensitive, such as Return or Caps_Lock.
KeySym keysym_of(const std::string& name) {
  if (name == "ctrl") return XK_Control_L;
  if (name == "shift") return XK_Shift_L;
  if (name == "alt") return XK_Alt_L;
  KeySym sym = XStringToKeysym(name.c_str());
  if (sym == NoSymbol) throw std::invalid_argument("unknown key " + name);
  return sym;
}

}  // namespace

XInput::XInput()
    : connection_(std::make_unique<platform::x11::DisplayConnection>()),
      display_(connection_->get()) {
  if (!display_) throw std::runtime_error("no X display");
}

XInput::~XInput() = default;

Display* XInput::display() const {
  return display_;
}

// Adds no Shift of its own: on usual layouts R and r share a keycode, so a capital needs shift
// spelled out. The plus key itself is written as plus.
std::vector<unsigned> XInput::keycodes(const std::string& combination) {
  std::vector<unsigned> codes;
  std::stringstream parts(combination);
  std::string name;
  while (std::getline(parts, name, '+')) {
    KeyCode code = XKeysymToKeycode(display_, keysym_of(name));
    if (!code) throw std::invalid_argument("key without keycode: " + name);
    codes.push_back(code);
  }
  return codes;
}

void XInput::key_down(const std::string& combination) {
  // The whole combination is resolved before the first press, so an unknown name throws with no
  // key left down.
  for (unsigned code : keycodes(combination)) XTestFakeKeyEvent(display_, code, True, CurrentTime);
  sync();
}

void XInput::key_up(const std::string& combination) {
  auto codes = keycodes(combination);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it)
    XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  sync();
}

void XInput::key(const std::string& combination) {
  key_down(combination);
  key_up(combination);
}

void XInput::hold_with_repeat(const std::string& combination, int hold_ms) {
  unsigned int delay_ms = 0, interval_ms = 0;
  // The repeat rate belongs to the server's keyboard, not to this connection, so the old one is
  // read first and put back afterwards.
  XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay_ms, &interval_ms);
  XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 50, 20);
  key_down(combination);
  std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
  key_up(combination);
  XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delay_ms, interval_ms);
  sync();
}

bool XInput::lock_on(const std::string& lock_name) {
  // The mask is looked up because Num Lock has no fixed modifier bit. Testing locked_mods leaves
  // out modifiers that are merely held.
  unsigned int mask = XkbKeysymToModifiers(display_, keysym_of(lock_name));
  XkbStateRec state;
  XkbGetState(display_, XkbUseCoreKbd, &state);
  return (state.locked_mods & mask) != 0;
}

void XInput::set_lock(const std::string& lock_name, bool on) {
  // A lock key toggles, so it is pressed only when the state differs.
  if (lock_on(lock_name) != on) key(lock_name);
}

void XInput::move(int x, int y) {
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  sync();
}

void XInput::button_down(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
  sync();
}

void XInput::button_up(int button) {
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  sync();
}

void XInput::click(int button) {
  button_down(button);
  button_up(button);
}

void XInput::drag(int button, int x0, int y0, int x1, int y1, int steps) {
  move(x0, y0);
  button_down(button);
  // Multiplying before dividing makes the last step land exactly on the end: from 0 to 100 in 8
  // steps goes 12, 25, 37 and so on to 100.
  for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  button_up(button);
}

void XInput::set_pointer_mapping(const std::vector<unsigned char>& wanted) {
  unsigned char map[32] = {};
  int count = XGetPointerMapping(display_, map, sizeof map);
  // The server accepts only a map with exactly as many entries as it reported, so buttons beyond
  // the wanted ones keep their values.
  for (size_t i = 0; i < wanted.size() && static_cast<int>(i) < count; ++i) map[i] = wanted[i];
  // The server answers MappingBusy while a button is down; the tests release them first.
  if (XSetPointerMapping(display_, map, count) != MappingSuccess)
    throw std::runtime_error("pointer mapping refused");
  sync();
}

// Can also be None or PointerRoot, which are no real windows.
unsigned long XInput::focus_window() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

// A window that another client has not created on the server yet is not an error here.
bool XInput::viewable(unsigned long window) {
  // Flushes out earlier errors first, so the one taken below belongs to this query.
  sync();
  XWindowAttributes attributes;
  Status ok = XGetWindowAttributes(display_, window, &attributes);
  return sync_and_take_error() == Success && ok && attributes.map_state == IsViewable;
}

void XInput::sync() {
  if (int code = sync_and_take_error(); code != Success)
    throw std::runtime_error("X error " + std::to_string(code) + " on the test's connection");
}

int XInput::sync_and_take_error() {
  return connection_->sync();
}

}  // namespace ravik_test
