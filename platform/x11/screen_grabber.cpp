#include "platform/screen_grabber.h"

namespace platform {

ScreenGrabber screen_grabber() {
  return ScreenGrabber::x11grab;
}

}  // namespace platform
