// Percent-encoding of URL text, as a pure rule both systems share.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Every byte of `bytes` (UTF-8 text is taken byte by byte) as it is when it is an ASCII letter,
// a digit or one of "_", ".", "-", "~" and "/", else as "%" and two upper-case hexadecimal
// digits: a blank gives "%20" (never "+"), "ə" gives "%C9%99".
std::string percent_encode(std::string_view bytes);

// The "file://" URL of an absolute path: "/tmp/a b.mp4" gives "file:///tmp/a%20b.mp4".
std::string file_url(std::string_view absolute_path);

}  // namespace platform
