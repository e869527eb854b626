// The recording flow as the main window drives it: start, pause, stop, finishing and the
// close question while recording. Until it is built the start button does nothing.
#include "app/app.h"

namespace tq_ravik {

void App::start_recording() {}

void App::toggle_pause() {}

void App::stop_recording() {}

void App::finished(const FinishResult&) {}

void App::close_while_recording() {}

}  // namespace tq_ravik
