#include "platform/screen_grabber.h"

namespace platform {

ScreenGrabber screen_grabber() {
  return ScreenGrabber::gdigrab;
}

// Not measured for gdigrab (no Windows desktop here to flash): no correction.
double picture_delay_s(int) {
  return 0;
}

}  // namespace platform
