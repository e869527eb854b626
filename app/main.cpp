// Program entry: hands over to the start-up code.
#include <cstdio>
#include <cstdlib>

#include "app/tk/interp.h"

int main() {
  tq_ravik::tk::Interp tk;
  tk.call("wm", "title", ".", "Tarvelo Ravik yazısı");
  tk.main_loop();
  std::fflush(nullptr);
  std::_Exit(0);
}
