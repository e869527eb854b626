// Which ffmpeg screen input the running system records from.
#pragma once

namespace platform {

enum class ScreenGrabber { gdigrab, x11grab };

ScreenGrabber screen_grabber();

// How long after the screen changed the grabber's video shows it on average, against the
// video's own time stamps, at `fps` frames per second.
double picture_delay_s(int fps);

}  // namespace platform
