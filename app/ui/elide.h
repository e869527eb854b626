// Shortening a text with "…" so that it fits a width, cutting whole characters only.
#pragma once

#include <string>

#include "app/ui/widget.h"

namespace tq_ravik::ui {

class Toolkit;

// `text` with characters taken out of its middle and "…" in their place, so that it fits
// into `max_width` screen pixels; its start and its end (a file name's extension) stay.
std::string elide_middle(const Toolkit& toolkit, const Font& font, const std::string& text,
                         int max_width);

// `text` with characters taken from its start and "…" before the rest, so that it fits into
// `max_width` screen pixels; a text that starts with "…" keeps a single one.
std::string elide_start(const Toolkit& toolkit, const Font& font, const std::string& text,
                        int max_width);

}  // namespace tq_ravik::ui
