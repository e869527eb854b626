// Which ffmpeg screen input the running system records from.
#pragma once

namespace platform {

enum class ScreenGrabber { gdigrab, x11grab };

ScreenGrabber screen_grabber();

}  // namespace platform
