// The clipboard block that hands one file to other programs as a file (format CF_HDROP).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravik_core {

// Clipboard format number of a file list.
inline constexpr unsigned CF_HDROP_FORMAT = 15;

// The DROPFILES block for one file: a 20-byte header (pFiles 20, pt 0,0, fNC 0, fWide 1, each
// 32-bit little-endian), the file's absolute path (made absolute by the system's full-path
// rule) in UTF-16LE, then two NUL characters. 24 + 2 x L bytes for a path of L code units.
std::vector<std::uint8_t> hdrop_block(const std::string& path);

}  // namespace ravik_core
