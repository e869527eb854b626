// The themed widget layer on a real Tk in the virtual desktop.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/palette.h"
#include "app/ui/paint.h"
#include "app/ui/ui.h"
#include "tests/gui/gui_support.h"
#include "tk/photo.h"

using namespace tq_ravik;

namespace {

// Drives the themed widgets with generated mouse events and direct calls, then reads sizes, option
// values and painted pixels back from Tk. A fixture test adds widgets under root, packs them and
// usually calls show, which runs the event loop until they are on screen, before it clicks or
// measures. TearDown fails the test if a callback raised an error on the way. Parents own their
// widgets: a test holds references, which dangle once the widget is destroyed. Tests outside the
// fixture either open a root of their own to choose its scale or work on colour values alone.
class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    root.set_geometry_px(600, 400, 40, 40);
    // Nothing inside an unmapped window is ever viewable, so without this show would wait in vain.
    root.deiconify();
  }
  void TearDown() override { errors.expect_none(); }

  // Shows the window and waits until `w` is on screen with its final size.
  void show(const ui::Widget& w) {
    // A failed ASSERT in a helper leaves only the helper: the test is marked as failed, but its
    // body goes on after the call.
    ASSERT_TRUE(gui_test::pump_until(
        root.interp(), [&] { return root.interp().call("winfo", "viewable", w.path()) == "1"; }));
    // Handles the layout and redraw work still queued, so that width(), height() and the painted
    // picture are current when the test reads them.
    root.interp().update();
  }

  // Coordinates are relative to the widget. Tk processes generated events at once by default, so
  // the handlers have run when this returns and tests can check the result without running the
  // event loop.
  void click(const ui::Widget& w, int x, int y) {
    root.interp().call("event", "generate", w.path(), "<ButtonPress-1>", "-x", x, "-y", y);
    root.interp().call("event", "generate", w.path(), "<ButtonRelease-1>", "-x", x, "-y", y);
  }

  // The pixels of the picture that the canvas's first image item shows.
  tk::Pixels first_picture(const ui::Widget& w) {
    tk::Interp& tk = root.interp();
    // Canvas items are listed from the bottom of the stack up, so the first one is the box painted
    // under a button's text and image. An empty canvas makes at(0) throw.
    std::string item = tk.call_list({w.path(), "find", "withtag", "all"}).at(0);
    return tk::read_photo(tk, tk.call(w.path(), "itemcget", item, "-image"));
  }

  // Declared before root and so destroyed after it: the collector is still there while the widgets
  // and the interpreter are torn down.
  gui_test::CallbackErrors errors;
  ui::Root root{ui::Root::Options{.fg_color = "#0b0f0d", .scale = 1.0}};
};

}  // namespace

TEST_F(Widgets, TransparentFramesShowTheirParentsBackground) {
  auto& card = root.add<ui::Frame>({.corner_radius = 16, .border_width = 1, .fg_color = "#151c18"});
  // Tk's classic widgets have no transparency, so a transparent frame has to take on its parent's
  // inner colour. The label inside it then gets the card's colour from two levels up.
  auto& row = card.add<ui::Frame>({.fg_color = std::string(ui::transparent)});
  auto& label = row.add<ui::Label>({.text = "Səs"});
  EXPECT_EQ(card.inner_color(), "#151c18");
  EXPECT_EQ(row.inner_color(), "#151c18");
  EXPECT_EQ(root.interp().call(label.path(), "cget", "-background"), "#151c18");
  EXPECT_EQ(root.interp().call(row.path(), "cget", "-background"), "#151c18");
}

TEST_F(Widgets, RoundedFramePaintsSmoothCornersAndItsColours) {
  auto& card = root.add<ui::Frame>(
      {.corner_radius = 16, .border_width = 1, .fg_color = "#151c18", .border_color = "#26322b"});
  // The padding makes the card wide and high enough for straight edges between its 16 pixel
  // corners, which the samples at the middle rely on.
  card.add<ui::Label>({.text = "x"}).pack({.padx = 100, .pady = 40});
  card.pack({.fill = ui::Fill::x, .padx = 22});
  show(card);
  // The frame paints its background on a canvas that is its child window; the rounded box is a
  // picture on that canvas.
  std::string canvas = card.path() + ".background";
  std::string item = root.interp().call_list({canvas, "find", "all"}).at(0);
  tk::Pixels p =
      tk::read_photo(root.interp(), root.interp().call(canvas, "itemcget", item, "-image"));
  EXPECT_EQ(p.width, card.width());
  EXPECT_EQ(p.height, card.height());
  // Opaque everywhere (Tk then copies the picture instead of blending it with what lies
  // below); the corner shows the background of the canvas under it.
  auto rgba = [&](int x, int y) {
    const std::uint8_t* c = p.at(x, y);
    return std::vector<int>{c[0], c[1], c[2], c[3]};
  };
  const std::string under = root.interp().call(canvas, "cget", "-background");
  const ui::Color behind = ui::parse_color(under);
  // Colour channels run from 0 to 1. Adding a half before the cast rounds to the nearest byte:
  // 0x0b is 11/255, and a product of 10.999 would otherwise be cut to 10.
  const std::vector<int> background = {static_cast<int>(behind.r * 255 + 0.5),
                                       static_cast<int>(behind.g * 255 + 0.5),
                                       static_cast<int>(behind.b * 255 + 0.5), 255};
  EXPECT_EQ(rgba(0, 0), background) << "the corner shows " << under;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) ASSERT_EQ(p.at(x, y)[3], 255) << x << "," << y;
  const std::uint8_t* centre = p.at(p.width / 2, p.height / 2);
  EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2], centre[3]}),
            (std::vector<int>{0x15, 0x1c, 0x18, 255}));
  // Halfway along the top row the edge is straight, so this pixel belongs to the one pixel border
  // and not to the fill.
  const std::uint8_t* edge = p.at(p.width / 2, 0);
  EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2], edge[3]}),
            (std::vector<int>{0x26, 0x32, 0x2b, 255}));
  // Antialiased: somewhere along the corner's curve the border is blended with what lies
  // under it.
  const std::vector<int> border = {0x26, 0x32, 0x2b, 255};
  bool partial = false;
  for (int i = 0; i < 16; ++i) partial |= rgba(i, 4) != background && rgba(i, 4) != border;
  EXPECT_TRUE(partial);
}

TEST_F(Widgets, FixedSizeFrameKeepsItsSizeWithPropagationOff) {
  auto& badge = root.add<ui::Frame>({.width = 42, .height = 42, .corner_radius = 11});
  badge.pack({.side = ui::Side::left});
  // With propagation on, Tk's packer resizes a container to fit the children packed in it,
  // whatever size was asked for.
  badge.pack_propagate(false);
  auto& text = badge.add<ui::Label>({.text = "TQ", .font = {16, true}});
  // Half of the parent's width and height with a centre anchor puts the label's middle on the
  // badge's middle, whatever size the text has.
  text.place({.relx = 0.5, .rely = 0.5, .anchor = "center"});
  show(badge);
  EXPECT_EQ(badge.width(), 42);
  EXPECT_EQ(badge.height(), 42);
}

TEST(WidgetScaling, SizesPaddingAndFontsAreMultipliedByTheScaleFactor) {
  for (double scale : {1.0, 2.0}) {
    // The scale is fixed when the root is created, so each factor gets a root of its own, which
    // goes at the end of the round.
    ui::Root root(ui::Root::Options{.scale = scale});
    auto& button = root.add<ui::Button>({.text = "Qovluq", .width = 96, .height = 32});
    // A pair gives the left and the right padding separately; scale 2 must turn 8 and 0 into 16
    // and 0, while the single value 5 becomes 10.
    button.pack({.side = ui::Side::right, .padx = {8, 0}, .pady = 5});
    EXPECT_EQ(button.req_width(), static_cast<int>(96 * scale));
    EXPECT_EQ(button.req_height(), static_cast<int>(32 * scale));
    auto info = tk::split_list(root.interp().call("pack", "info", button.path()));
    auto option = [&](const std::string& name) {
      // "pack info" answers a flat list of names and values in turn, hence the step of two; the
      // bound keeps i + 1 inside the list.
      for (size_t i = 0; i + 1 < info.size(); i += 2)
        if (info[i] == name) return info[i + 1];
      return std::string("missing");
    };
    EXPECT_EQ(option("-padx"), scale == 1 ? "8 0" : "16 0");
    EXPECT_EQ(option("-pady"), scale == 1 ? "5" : "10");
    EXPECT_EQ(option("-side"), "right");
    auto& label = root.add<ui::Label>({.text = "TQ", .font = {16, true}, .wraplength = 440});
    std::string font = root.interp().call(label.path(), "cget", "-font");
    // A negative size in a Tk font means pixels, a positive one points. Size 16 at scale 2 must
    // therefore be -32, which does not depend on the resolution the screen reports.
    EXPECT_EQ(tk::split_list(font).at(1), std::to_string(-static_cast<int>(16 * scale)));
    EXPECT_EQ(tk::split_list(font).at(2), "bold");
    EXPECT_EQ(root.interp().call(label.path(), "cget", "-wraplength"),
              std::to_string(static_cast<int>(440 * scale)));
    root.set_geometry(560, 300, 20, 30);
    root.deiconify();
    // The window takes its new size only when the event loop handles the request, so the reads
    // below need this: at scale 2 they expect 1120 by 600.
    root.interp().update();
    EXPECT_EQ(root.width(), static_cast<int>(560 * scale));
    EXPECT_EQ(root.height(), static_cast<int>(300 * scale));
  }
}

TEST_F(Widgets, ButtonRunsItsCommandOnAClickInsideOnly) {
  int runs = 0;
  auto& button = root.add<ui::Button>({.text = "Aç", .command = [&] { ++runs; }});
  button.pack();
  show(button);
  click(button, 5, 5);
  EXPECT_EQ(runs, 1);
  // Pressed inside, released outside: no click.
  root.interp().call("event", "generate", button.path(), "<ButtonPress-1>", "-x", 5, "-y", 5);
  // The release goes to the same widget, but 20 pixels past its right edge. The button has to
  // compare the position with its own size to tell that this is no click.
  root.interp().call("event", "generate", button.path(), "<ButtonRelease-1>", "-x",
                     button.width() + 20, "-y", 5);
  EXPECT_EQ(runs, 1);
  // Disabling must block both routes, the mouse and a call of invoke(), so the count stays at 1
  // after the two attempts.
  button.set_enabled(false);
  click(button, 5, 5);
  button.invoke();
  EXPECT_EQ(runs, 1);
  button.set_enabled(true);
  button.invoke();
  EXPECT_EQ(runs, 2);
}

TEST_F(Widgets, ButtonShowsItsHoverColourOnlyWhileEnabledAndHovered) {
  auto& button = root.add<ui::Button>({.fg_color = "#dc2626", .hover_color = "#b91c1c"});
  button.pack();
  show(button);
  EXPECT_EQ(button.shown_color(), "#dc2626");
  root.interp().call("event", "generate", button.path(), "<Enter>", "-x", 3, "-y", 3);
  EXPECT_EQ(button.shown_color(), "#b91c1c");
  // Checks the repainted picture too, since shown_color() could change without a redraw.
  const std::uint8_t* middle = first_picture(button).at(button.width() / 2, button.height() / 2);
  EXPECT_EQ((std::vector<int>{middle[0], middle[1], middle[2]}),
            (std::vector<int>{0xb9, 0x1c, 0x1c}));
  button.set_enabled(false);
  // The pointer is still over the button here, so the disabled colour must win over the hover
  // colour.
  EXPECT_EQ(button.shown_color(), ui::disabled_fill("#dc2626", root.inner_color()));
  button.set_enabled(true);
  root.interp().call("event", "generate", button.path(), "<Leave>");
  EXPECT_EQ(button.shown_color(), "#dc2626");
}

namespace {

// WCAG 2 relative luminance and contrast ratio of two "#rrggbb" colours.
double luminance(const std::string& color) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    double c = std::stoi(color.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    c = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    sum += weights[i] * c;
  }
  return sum;
}

// The order of the two colours does not matter. The result runs from 1 for equal colours to 21 for
// black and white, which is 1.05 / 0.05; the added 0.05 also keeps the divisor above zero.
double contrast(const std::string& a, const std::string& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The text of every enabled button the program shows is readable on its fill and on its hover
// fill: 4.5:1, or 3:1 for large text (14 points bold and up).
TEST(ButtonColours, EnabledTextIsReadableOnItsFills) {
  struct Case {
    const char* button;
    std::string_view text, fill, hover;
    double points;
    bool bold;
  };
  // The rows are kept by hand: a button with new colours is not covered until it has a row here.
  const Case cases[] = {
      {"a button left as the theme draws it", ui::theme::text, ui::theme::button_fg,
       ui::theme::button_hover, ui::theme::font_size, false},
      {"start", TXT, RED, RED_H, 17, true},
      {"folder", TXT, FILL, FILL_H, 13, false},
      {"pause", WHITE, FILL_H, FILL_HH, 13, true},
      {"stop", WHITE, RED, RED_H, 13, true},
      {"result: open", WHITE, ACC_FILL, ACC_FILL_H, 13, true},
      {"area selector: the chosen segment", WHITE, ACC_FILL, ACC_FILL_H, 13, false},
      {"area selector: the other segments", WHITE, ui::theme::segmented_fg,
       ui::theme::segmented_unselected_hover, 13, false},
      {"result: folder, small copy, copy", TXT, FILL, FILL_H, 13, true},
      {"result: delete", TXT, RED_DEEP, RED_DARK, 13, true},
  };
  for (const Case& c : cases) {
    // Large means bold from 14 points or any weight from 18. The start button, 17 and bold, needs
    // 3.0, while the pause button, 13 and bold, needs 4.5.
    const double needed = (c.bold && c.points >= 14) || c.points >= 18 ? 3.0 : 4.5;
    for (std::string_view fill : {c.fill, c.hover})
      EXPECT_GE(contrast(std::string(c.text), std::string(fill)), needed)
          << c.button << ": " << c.text << " on " << fill;
  }
}

// Disabled text carries information ("Video hazırlanır…" on the start button): it stays
// readable on every button colour the program uses, in front of the window and of a card.
TEST_F(Widgets, DisabledTextIsReadableOnEveryButtonColour) {
  const std::string text(ui::theme::text_disabled);
  for (const char* fg : {"#1d2a23", "#26322b", "#dc2626", "#b91c1c", "#16a34a", "#15803d",
                         "#3b1414", "#5a1717", "#34433a"}) {
    for (const char* behind : {"#0b0f0d", "#151c18"}) {
      // The faded fill depends on the button's colour and on what lies behind it, so each of the
      // nine colours is tried on both backgrounds, 18 pairs in all.
      const std::string fill = ui::disabled_fill(fg, behind);
      EXPECT_GE(contrast(text, fill), 4.5) << fg << " on " << behind << ": " << fill;
    }
  }
  // The button paints what the rule says: the faded colour behind the disabled text.
  auto& button = root.add<ui::Button>({.text = "Video hazırlanır…", .fg_color = "#dc2626"});
  button.pack();
  button.set_enabled(false);
  show(button);
  // Sampled two pixels below the middle of the top edge, clear of the rounded corners.
  const std::uint8_t* corner = first_picture(button).at(button.width() / 2, 2);
  const std::string fill = ui::disabled_fill("#dc2626", root.inner_color());
  EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2]}),
            (std::vector<int>{std::stoi(fill.substr(1, 2), nullptr, 16),
                              std::stoi(fill.substr(3, 2), nullptr, 16),
                              std::stoi(fill.substr(5, 2), nullptr, 16)}));
  std::string text_fill;
  // Looks the text up by item type instead of by position, so the check does not depend on the
  // order in which the button creates its items.
  for (const std::string& item : root.interp().call_list({button.path(), "find", "all"})) {
    if (root.interp().call(button.path(), "type", item) == "text")
      text_fill = root.interp().call(button.path(), "itemcget", item, "-fill");
  }
  EXPECT_EQ(text_fill, text);
}

TEST_F(Widgets, ButtonGrowsToShowItsWholeTextAndImage) {
  // Both pictures are 36 by 36 opaque white and are shown at 18 by 18, which is the 18 added to
  // the text width below.
  auto image = std::make_shared<ui::Image>(
      tk::Pixels{36, 36, std::vector<std::uint8_t>(36 * 36 * 4, 255)},
      tk::Pixels{36, 36, std::vector<std::uint8_t>(36 * 36 * 4, 255)}, 18, 18);
  const std::string text = "  Yazmağa başla   (Ctrl+Shift+R)";
  // The width asked for is a minimum: 20 is far too narrow for the text, so the button must
  // request more.
  auto& narrow =
      root.add<ui::Button>({.text = text, .image = image, .width = 20, .font = {17, true}});
  int text_width = root.toolkit().text_width({17, true}, text);
  EXPECT_GE(narrow.req_width(), text_width + 18);
  auto& alone = root.add<ui::Button>({.image = image, .width = 34, .height = 28});
  // The 18 pixel image fits within 34, so nothing grows and the requested width stays as given.
  EXPECT_EQ(alone.req_width(), 34);
  EXPECT_EQ(root.interp().call_list({alone.path(), "find", "withtag", "all"}).size(), 2u)
      << "the box and the image, no text";
}

TEST_F(Widgets, ButtonMayDestroyItselfFromItsCommand) {
  auto& panel = root.add<ui::Frame>({});
  panel.pack();
  int rebuilds = 0;
  // The function hands itself to each new button as its command; it is a local declared before the
  // clicks, so it outlives them.
  std::function<void()> rebuild = [&] {
    ++rebuilds;
    // Deletes the button whose command is running, along with the command stored in it. The button
    // code must not touch its own members after the command returns.
    panel.destroy_children();
    panel.add<ui::Button>({.text = "Yenilə", .command = rebuild}).pack();
  };
  // Called directly, this builds the first button; with the three clicks below it makes four
  // rebuilds.
  rebuild();
  show(panel);
  for (int i = 0; i < 3; ++i) {
    // Fetched anew in each round, because the click destroys the button that the previous
    // reference named.
    auto& button = dynamic_cast<ui::Button&>(*panel.children().at(0));
    show(button);
    // Copied before the click, since the button and its path are gone afterwards.
    std::string old_path = button.path();
    click(button, 3, 3);
    EXPECT_EQ(root.interp().call("winfo", "exists", old_path), "0");
  }
  EXPECT_EQ(rebuilds, 4);
  EXPECT_EQ(panel.children().size(), 1u);
}

TEST_F(Widgets, EmptiedFrameShrinksBackToNothing) {
  auto& box = root.add<ui::Frame>({.fg_color = std::string(ui::transparent)});
  box.pack({.fill = ui::Fill::x});
  box.add<ui::Label>({.text = "Son videolar"}).pack();
  show(box);
  EXPECT_GT(box.req_height(), 0);
  box.destroy_children();
  // Tk works out requested sizes when it is idle, so the frame would still report its old height
  // without this.
  root.interp().update();
  EXPECT_EQ(box.children().size(), 0u);
  // One pixel is accepted, as a Tk window cannot be smaller than 1 by 1.
  EXPECT_LE(box.req_height(), 1);
}

TEST_F(Widgets, SegmentedButtonChoosesTheClickedSegment) {
  auto area = std::make_shared<tk::StringVar>(root.interp(), "Bütün ekran");
  std::vector<std::string> chosen;
  auto& seg =
      root.add<ui::SegmentedButton>({.values = {"Bütün ekran", "Sahə seç", "Pəncərə"},
                                     .variable = area,
                                     .command = [&](const std::string& v) { chosen.push_back(v); },
                                     .height = 36});
  seg.pack({.fill = ui::Fill::x, .padx = 16});
  show(seg);
  // The middle of the whole row falls into the second of the three segments.
  click(seg, seg.width() / 2, seg.height() / 2);
  EXPECT_EQ(area->get(), "Sahə seç");
  // Four pixels from the top right corner: the last segment must react up to its edge and not just
  // on its text.
  click(seg, seg.width() - 4, 4);
  EXPECT_EQ(area->get(), "Pəncərə");
  EXPECT_EQ(chosen, (std::vector<std::string>{"Sahə seç", "Pəncərə"}));
  area->set("Bütün ekran");  // set by the program: shown, no command
  EXPECT_EQ(chosen.size(), 2u);
  EXPECT_EQ(seg.height(), 36);
}

TEST_F(Widgets, SwitchAndCheckBoxFlipTheirVariableOnAClick) {
  // The two variables start with opposite values, so one click tests the change to false and the
  // other the change to true.
  auto sys = std::make_shared<tk::BoolVar>(root.interp(), true);
  auto clicks = std::make_shared<tk::BoolVar>(root.interp(), false);
  int mic_changes = 0;
  auto& sw = root.add<ui::Switch>(
      {.text = "Kompüterin səsi", .variable = sys, .command = [&] { ++mic_changes; }});
  auto& box = root.add<ui::CheckBox>({.text = "Klikləri göstər", .variable = clicks});
  sw.pack({.side = ui::Side::left});
  box.pack({.side = ui::Side::left, .padx = {16, 0}});
  show(box);
  click(sw, sw.width() - 2, sw.height() / 2);  // on the text counts too
  EXPECT_FALSE(sys->get());
  EXPECT_EQ(mic_changes, 1);
  click(box, 2, box.height() / 2);
  EXPECT_TRUE(clicks->get());
  clicks->set(false);  // the program's own change: shown, no command
  EXPECT_FALSE(box.get());
  EXPECT_EQ(mic_changes, 1);
}

TEST_F(Widgets, OptionMenuListsValuesLiterallyAndPicksThem) {
  const std::vector<std::string> titles = {"30 kadr (standart)", "Sənəd {1} [exit] $HOME \"x\"",
                                           "60 kadr (hərəkətli)"};
  auto fps = std::make_shared<tk::StringVar>(root.interp(), titles[0]);
  std::vector<std::string> picked;
  auto& menu =
      root.add<ui::OptionMenu>({.values = titles,
                                .variable = fps,
                                .command = [&](const std::string& v) { picked.push_back(v); },
                                .width = 190,
                                .height = 32});
  menu.pack({.side = ui::Side::left});
  show(menu);
  // "index end" gives the index of the last entry, counted from 0, so 2 stands for three entries.
  EXPECT_EQ(root.interp().call_int({menu.dropdown(), "index", "end"}), 2);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(root.interp().call(menu.dropdown(), "entrycget", i, "-label"), titles[i]);
  // Picks through the Tk menu itself, as a user's click would, while choose() below goes through
  // the widget. Both must set the variable and run the command, so picked gets one entry from
  // each.
  root.interp().call(menu.dropdown(), "invoke", 1);
  EXPECT_EQ(fps->get(), titles[1]);
  menu.choose(2);
  EXPECT_EQ(fps->get(), titles[2]);
  EXPECT_EQ(picked, (std::vector<std::string>{titles[1], titles[2]}));
  EXPECT_EQ(root.interp().call("info", "exists", "::pwned"), "0");
}

TEST_F(Widgets, OptionMenuWithoutDynamicResizingCutsLongValues) {
  // Ninety wide letters cannot fit into 190 pixels, so the first menu has to cut and the second
  // has to grow.
  const std::string long_title(90, 'W');
  auto win = std::make_shared<tk::StringVar>(root.interp(), long_title);
  auto& fixed = root.add<ui::OptionMenu>(
      {.values = {long_title}, .variable = win, .width = 190, .dynamic_resizing = false});
  auto& growing = root.add<ui::OptionMenu>({.values = {long_title}, .variable = win, .width = 190});
  EXPECT_EQ(fixed.req_width(), 190);
  EXPECT_TRUE(fixed.shown_text().ends_with("…"));
  // Sizes are in bytes and the ellipsis takes three of them in UTF-8, so being shorter than 90
  // means that at least four letters were dropped.
  EXPECT_LT(fixed.shown_text().size(), long_title.size());
  EXPECT_GT(growing.req_width(), 190);
  EXPECT_EQ(growing.shown_text(), long_title);
}

TEST_F(Widgets, ToplevelClosedByTheUserFreesItsWidgets) {
  auto& dialog = root.add<ui::Toplevel>({});
  dialog.set_title("Video hazırdır");
  dialog.add<ui::Label>({.text = "x"}).pack();
  std::string path = dialog.path();
  // The label is a child of the dialog, so root counts one child and not two.
  ASSERT_EQ(root.children().size(), 1u);
  // Goes past the C++ object, which has to learn of its window's end from Tk and be removed from
  // root. After this line dialog is a dangling reference.
  root.interp().call("destroy", path);  // what the window manager's close button does
  EXPECT_EQ(root.children().size(), 0u);
}

TEST(WidgetText, FitTextCutsWholeCharactersAndAddsAnEllipsis) {
  ui::Root root(ui::Root::Options{.scale = 1.0});
  ui::Font font{13, false};
  const std::string text = "Pəncərə — ə ş ğ ı ö ü ç Pəncərə — ə ş ğ ı ö ü ç";
  int full = root.toolkit().text_width(font, text);
  // The limit is inclusive: text exactly as wide as the room stays whole and gets no ellipsis.
  EXPECT_EQ(ui::fit_text(root.toolkit(), font, text, full), text);
  // From one pixel too little down to no room at all; each of them must cut, and the narrowest
  // ones may leave nothing but the ellipsis.
  for (int room : {full - 1, full / 2, 10, 0}) {
    std::string cut = ui::fit_text(root.toolkit(), font, text, room);
    ASSERT_TRUE(cut.ends_with("…"));
    std::string kept = cut.substr(0, cut.size() - std::string("…").size());
    EXPECT_TRUE(text.starts_with(kept)) << room;
    // When no letter fits, the ellipsis is still returned and may itself be wider than the room,
    // so the width is checked only if some text was kept.
    if (!kept.empty()) {
      EXPECT_LE(root.toolkit().text_width(font, cut), room);
    }
    // Never half a character: the kept part is valid UTF-8 ending on a character boundary.
    EXPECT_TRUE(kept.empty() || (static_cast<unsigned char>(text[kept.size()]) & 0xC0) != 0x80);
  }
}
