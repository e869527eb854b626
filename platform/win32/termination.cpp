#include "platform/termination.h"

namespace platform {

// See the header: a windowed Windows program is asked to end through its windows.
void on_termination_request(std::function<void()>) {}

}  // namespace platform
