// Key presses for the Windows tests and their driver, through SendInput: as a keyboard's, and
// the only input that reaches RegisterHotKey under Wine.
#pragma once

#include <vector>

namespace ravik_test {

// Presses the keys (virtual-key codes: VK_CONTROL, 'R', ...) in order and releases them in
// reverse, all in one input.
void press_key_combination(const std::vector<unsigned short>& virtual_keys);

}  // namespace ravik_test
