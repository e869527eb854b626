/*
 * Sends a key combination as one SendInput batch, so no other input gets in between. Keys go down
 * in the given order and up in reverse: Ctrl, Shift, R is released as R, Shift, Ctrl.
 */
#include "tests/support/key_presses.h"

#include <windows.h>

namespace ravik_test {
namespace {

INPUT key_input(WORD code, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = code;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

}  // namespace

void press_key_combination(const std::vector<unsigned short>& virtual_keys) {
  std::vector<INPUT> inputs;
  for (WORD code : virtual_keys) inputs.push_back(key_input(code, false));
  for (auto it = virtual_keys.rbegin(); it != virtual_keys.rend(); ++it)
    inputs.push_back(key_input(*it, true));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace ravik_test
