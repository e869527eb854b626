// The native window handle of a Tk window, as the desktop functions of platform/ take it.
#pragma once

#include <string_view>

#include "platform/desktop_window.h"
#include "tk/interp.h"

namespace tq_ravik {

// Tk's `winfo id` of the window (creating its native window when it has none yet).
platform::NativeHandle native_handle(tk::Interp& tk, std::string_view path);

}  // namespace tq_ravik
