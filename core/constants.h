// Named constants of the recording core.
#pragma once

#include <cstdint>
#include <string_view>

namespace ravik_core {

// Title of the main window and the message boxes; the window list leaves out every
// window whose title begins with it, so the program never offers itself as a target.
inline constexpr std::string_view APP_NAME = "Tarvelo Ravik yazısı";
inline constexpr std::string_view VERSION = "1.0.0";
// Sample rate in Hz of every sound recording.
inline constexpr int SR = 48000;
// CREATE_NO_WINDOW: every ffmpeg child is started without a console window.
inline constexpr std::uint32_t NO_WINDOW = 0x08000000;

}  // namespace ravik_core
