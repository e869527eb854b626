#include "platform/screen_grabber.h"

namespace platform {

ScreenGrabber screen_grabber() {
  return ScreenGrabber::gdigrab;
}

}  // namespace platform
