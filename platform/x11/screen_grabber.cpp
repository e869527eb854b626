#include "platform/screen_grabber.h"

#include <algorithm>

namespace platform {

ScreenGrabber screen_grabber() {
  return ScreenGrabber::x11grab;
}

// Measured with bench/av_sync at 30 frames per second (a flash on the screen and a beep at
// the same moment): x11grab's video shows a change 40 to 45 ms after its stamps say, on
// average: about one frame period beyond the half period that the frame grid adds as a change
// waits for the next frame.
double picture_delay_s(int fps) {
  return 1.25 / std::max(fps, 1);
}

}  // namespace platform
