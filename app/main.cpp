// The program's entry. When the main window is gone the process ends at once, whatever
// background threads still run: none of them holds anything that must be finished.
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
  int status = 0;
  try {
    tq_ravik::prepare_process();
    tq_ravik::run_program(platform::program_arguments(argc, argv));
  } catch (...) {
    // A failure while starting (no display, Tk missing) ends the program without a message.
    status = 1;
  }
  std::fflush(nullptr);
  std::_Exit(status);
}
