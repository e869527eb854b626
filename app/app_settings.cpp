// The settings card's changing parts: the panel under the area selector, the microphone
// row, the output folder and the recent-videos list. Until they are built the panels stay
// empty and the folder label blank.
#include "app/app.h"

namespace tq_ravik {

void App::area_changed() {}

void App::mic_changed() {}

void App::pick_dir() {}

void App::dir_refresh() {}

void App::recent_refresh() {}

}  // namespace tq_ravik
