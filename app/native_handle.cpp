#include "app/native_handle.h"

#include <string>

namespace tq_ravik {

platform::NativeHandle native_handle(tk::Interp& tk, std::string_view path) {
  // Tk writes the id in hexadecimal with "0x" in front on every system.
  return static_cast<platform::NativeHandle>(std::stoull(tk.call("winfo", "id", path), nullptr, 0));
}

}  // namespace tq_ravik
