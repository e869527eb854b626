// The texts the program shows from more than one place.
#pragma once

namespace tq_ravik {

// The area selector's choices.
inline constexpr const char* SCREEN_LABEL = "Bütün ekran";
inline constexpr const char* REGION_LABEL = "Sahə seç";
inline constexpr const char* WINDOW_LABEL = "Pəncərə";
inline constexpr const char* AREA_LABELS[] = {SCREEN_LABEL, REGION_LABEL, WINDOW_LABEL};

// The start button and the status line under it while nothing is recorded.
inline constexpr const char* START_TEXT = "  Yazmağa başla   (Ctrl+Shift+R)";
inline constexpr const char* STATUS_TEXT =
    "Fasilə: Ctrl+Shift+P  ·  Proqram kiçildilsə də qısayollar işləyir";

}  // namespace tq_ravik
