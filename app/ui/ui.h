// The themed widget layer in one include: drawn, dark-themed widgets on Tk canvases.
//
//   ui::Root root;                                   // the main window, starts Tk
//   auto& card = root.add<ui::Frame>({.corner_radius = 16, .border_width = 1});
//   card.pack({.fill = ui::Fill::x, .padx = 22, .pady = {10, 0}});
//   auto& go = card.add<ui::Button>({.text = "Başla", .height = 58, .command = [] {...}});
//   go.pack({.fill = ui::Fill::x, .padx = 16});
//   root.main_loop();
#pragma once

#include "app/ui/button.h"
#include "app/ui/dot.h"
#include "app/ui/elide.h"
#include "app/ui/frame.h"
#include "app/ui/image.h"
#include "app/ui/label.h"
#include "app/ui/option_menu.h"
#include "app/ui/segmented_button.h"
#include "app/ui/theme.h"
#include "app/ui/toggle.h"
#include "app/ui/toolkit.h"
#include "app/ui/widget.h"
#include "app/ui/window.h"
