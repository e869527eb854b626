// The settings card's panels, the output folder, the saving of the choices and the recent
// videos, on a real Tk in the virtual desktop: its one Xvfb monitor, real top-level windows
// under openbox, real PulseAudio servers, and stand-in desktop programs that record what the
// hand-offs give them. Two monitors are in settings_two_monitors_test.cpp.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/settings_rules.h"
#include "core/audio.h"
#include "core/screens.h"
#include "core/text.h"
#include "platform/environment.h"
#include "platform/shell.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/desktop_stand_ins.h"
#include "tests/support/private_pulse.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

using namespace main_window_test;
using ravik_test::wait_until;

// ---- The panels' text rules -------------------------------------------------------------

TEST(SettingsRules, MonitorEntriesNameNumberPrimaryAndSize) {
  // The index is zero-based and the entry one-based, so 11 gives "Ekran 12". The position plays no
  // part in the text: the x offset of -800 leaves no trace, and the primary mark follows the last
  // field alone.
  EXPECT_EQ(monitor_entry(0, {0, 0, 2560, 1440, true}), "Ekran 1 (əsas) — 2560×1440");
  EXPECT_EQ(monitor_entry(1, {2560, 0, 1920, 1080, false}), "Ekran 2 — 1920×1080");
  EXPECT_EQ(monitor_entry(11, {-800, 0, 800, 600, false}), "Ekran 12 — 800×600");
}

// How a hand-edited `monitor` is read is the settings file's business
// (tests/integration/config_test.cpp); here the stored position meets the monitors there are.
TEST(SettingsRules, StoredMonitorPreselectsItsEntryAtMostTheLast) {
  struct Case {
    std::size_t stored, count, expected;
  };
  // The expected value is the smaller of stored and count - 1: {3, 2, 1} is position 3 falling to
  // the last of two. SIZE_MAX catches arithmetic that adds one and wraps to 0, and {0, 0, 0}
  // catches count - 1 wrapping when there is no monitor.
  const std::vector<Case> cases = {
      {0, 2, 0}, {1, 2, 1}, {3, 2, 1}, {1, 1, 0}, {5, 1, 0}, {SIZE_MAX, 3, 2}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monitor_choice(c.stored, c.count), c.expected) << c.stored << " of " << c.count;
  }
}

TEST(SettingsRules, WindowEntriesKeepSeventyCharactersAndMapBackToAListedTitleOnly) {
  // Each ə takes two bytes in UTF-8, so the byte and character counts differ. A cut at 70 bytes
  // would keep 65 characters and fail the comparisons below.
  const std::string seventy = std::string(60, 'a') + "əəəəəəəəəə";  // 70 characters, 80 bytes
  ASSERT_EQ(ravik_core::char_count(seventy), 70u);
  EXPECT_EQ(window_entry(seventy + "ğğğğğ"), seventy);
  EXPECT_EQ(window_entry(seventy), seventy);
  EXPECT_EQ(window_entry("Qısa"), "Qısa");
  // The last two titles share their first 70 characters, so their menu entries are the same text.
  // An entry alone cannot tell them apart, and window_for settles it by taking the first in list
  // order.
  const std::vector<std::string> titles = {"Qısa", seventy + " birinci", seventy + " ikinci"};
  EXPECT_EQ(window_for(seventy, titles), seventy + " birinci");
  EXPECT_EQ(window_for("Qısa", titles), "Qısa");
  // An exact match wins over a match on the cut entry, which is how the second of two look-alike
  // titles can still be found.
  EXPECT_EQ(window_for(seventy + " ikinci", titles), seventy + " ikinci") << "a full title";
  // A value that names no listed window chooses none, whatever its words.
  EXPECT_EQ(window_for("başqa", titles), "");
  EXPECT_EQ(window_for("(pəncərə tapılmadı)", titles), "");
  EXPECT_EQ(window_for("(pəncərə tapılmadı)", {}), "");
  // Membership in the list decides, not the look of the text: the same kind of parenthesised words
  // count as a title once a window really has it.
  EXPECT_EQ(window_for("(pəncərə) test", {"(pəncərə) test"}), "(pəncərə) test");
}

TEST(SettingsRules, FolderLabelKeeps36CharactersElseAnEllipsisAndItsEndFromASeparator) {
  const std::string thirty_six = "/home/aygün/Videolar/Tarvelo/abcd/də";
  ASSERT_EQ(ravik_core::char_count(thirty_six), 36u);
  EXPECT_EQ(dir_text(thirty_six), thirty_six);
  struct Case {
    std::string folder, shown;
  };
  // The backslash case fills the limit exactly: its last 35 characters start right at "\Videos",
  // and the ellipsis makes 36. In the case before it, the kept part starts at "/Tarvelo", since
  // going back to "/Videolar" would need 42 characters.
  const Case cases[] = {
      // The last 35 characters begin inside "home": the shown part begins at the next "/".
      {thirty_six + "f", "…/aygün/Videolar/Tarvelo/abcd/dəf"},
      {"/home/aygün/Videolar/Tarvelo/müştəri problemləri/2025",
       "…/Tarvelo/müştəri problemləri/2025"},
      {"C:\\Users\\aygün\\Videos\\Tarvelo\\müştəri problemləri",
       "…\\Videos\\Tarvelo\\müştəri problemləri"},
      // No separator among the last 34: they are shown as they are.
      {"/" + std::string(40, 'a'), "…" + std::string(34, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dir_text(c.folder), c.shown) << c.folder;
    // The limit covers the ellipsis as well, so it is checked on the finished text and in
    // characters, not bytes.
    EXPECT_LE(ravik_core::char_count(dir_text(c.folder)), 36u) << c.folder;
  }
  // An empty folder stays empty and does not become a lone ellipsis.
  EXPECT_EQ(dir_text(""), "");
}

// ---- One monitor: the virtual desktop's Xvfb ----------------------------------------------

TEST_F(Settings, OneMonitorShowsItsSizeAndCollectKeepsTheStoredMonitor) {
  // Position 5 cannot match the single monitor. It is chosen so that a collect which wrote back a
  // clamped position, such as 0, would show in the file.
  store({{"area", "screen"}, {"monitor", 5}});
  App app;
  const std::vector<ravik_core::Monitor> mons = ravik_core::monitors();
  ASSERT_EQ(mons.size(), 1u) << "Xvfb reports one monitor";
  EXPECT_EQ(label_texts(app.settings().area_extra()),
            std::vector<std::string>{"Ekran: " + std::to_string(mons[0].w) + "×" +
                                     std::to_string(mons[0].h)});
  EXPECT_TRUE(find_all<ui::OptionMenu>(app.settings().area_extra()).empty());
  // With one monitor there is no menu and so no variable behind it. Code that reads mon_var() has
  // to allow for null, and collect then leaves the stored position as it was.
  EXPECT_EQ(app.settings().mon_var(), nullptr);
  app.settings().collect();
  EXPECT_EQ(saved()["monitor"], 5);
  EXPECT_EQ(saved()["area"], "screen");
}

TEST_F(Settings, RegionModeShowsTheHint) {
  store({{"area", "region"}});
  App app;
  EXPECT_EQ(label_texts(app.settings().area_extra()),
            std::vector<std::string>{"Başlayanda ekranda sahəni siçanla çəkəcəksiniz"});
  app.settings().collect();
  EXPECT_EQ(saved()["area"], "region");
}

TEST_F(Settings, CollectSavesTheSevenChoicesAndNothingElseWithoutItsPanel) {
  store({{"area", "screen"},
         {"monitor", 1},
         {"window", "Köhnə pəncərə"},
         {"mic_name", "Köhnə mikrofon"},
         {"recent", {"/nowhere/a.mp4"}}});
  App app;
  struct Case {
    bool sys, mic, clicks, cursor, countdown;
    std::string fps_label;
    int fps;
  };
  // The two cases give opposite values to every field but mic, so a choice that collect fails to
  // write would show in one of them. The microphone stays off in both, in keeping with a
  // microphone row that is never built here.
  for (const Case& c : {Case{false, false, false, true, false, "60 kadr (hərəkətli)", 60},
                        Case{true, false, true, false, true, "30 kadr (standart)", 30}}) {
    app.settings().sys_var().set(c.sys);
    app.settings().mic_var().set(c.mic);
    app.settings().clicks_var().set(c.clicks);
    app.settings().cursor_var().set(c.cursor);
    app.settings().cd_var().set(c.countdown);
    // The variable holds the menu's label, not a number; collect turns "60 kadr (hərəkətli)" into
    // the stored 60.
    app.settings().fps_var().set(c.fps_label);
    app.settings().collect();
    SettingsJson s = saved();
    EXPECT_EQ(s["sys_audio"], c.sys);
    EXPECT_EQ(s["mic"], c.mic);
    EXPECT_EQ(s["clicks"], c.clicks);
    EXPECT_EQ(s["cursor"], c.cursor);
    EXPECT_EQ(s["countdown"], c.countdown);
    EXPECT_EQ(s["fps"], c.fps);
    // Keys whose panels were never built keep their stored values.
    EXPECT_EQ(s["monitor"], 1);
    EXPECT_EQ(s["window"], "Köhnə pəncərə");
    EXPECT_EQ(s["mic_name"], "Köhnə mikrofon");
    EXPECT_EQ(s["recent"], SettingsJson({"/nowhere/a.mp4"}));
  }
}

// ---- Window menu: real windows under openbox ----------------------------------------------

struct DisplayCloser {
  // unique_ptr calls its deleter only for a non-null pointer, so a failed XOpenDisplay never
  // reaches XCloseDisplay. Closing the connection also makes the X server destroy the windows
  // created on it, so one test's windows do not stay for the next.
  void operator()(Display* d) const { XCloseDisplay(d); }
};

class WindowMenu : public Settings {
 protected:
  void SetUp() override {
    // A null name makes Xlib take the display from the DISPLAY variable. If that fails, the fatal
    // assertion in SetUp keeps GoogleTest from running the test body, so the helpers below can
    // rely on display_.
    display_.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(display_) << "run inside scripts/desktop-env";
  }

  // Maps a top-level window with this UTF-8 title and waits until the window list has it.
  void open(const std::string& title) {
    Display* d = display_.get();
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    // The title is set before the window is mapped, so it is already there when the window manager
    // first handles the window. Format 8 makes the length a number of bytes, which is why
    // title.size() is right for UTF-8 text and a character count would cut it short.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(d, w);
    // Xlib buffers requests, and nothing else here talks to the server on this connection. Without
    // the flush the window might never appear and the wait below would run out.
    XFlush(d);
    // The window manager works in its own process, so the list is polled until the whole title
    // turns up. A failed assertion leaves only this helper; the calling test goes on and fails at
    // its own checks.
    ASSERT_TRUE(wait_until([&] {
      auto list = ravik_core::windows_list();
      return std::find(list.begin(), list.end(), title) != list.end();
    })) << title;
  }

  static ui::OptionMenu& window_menu(App& app) {
    // The menu is looked up on each call because a refresh replaces it, so a reference kept from
    // before a refresh must not be used after it. at(0) throws when the panel has no menu.
    return *find_all<ui::OptionMenu>(app.settings().area_extra()).at(0);
  }
  static std::size_t index_of(const std::vector<std::string>& list, const std::string& item) {
    // A missing item gives list.size(). Callers therefore test "listed" as an index below the size
    // and "not listed" as an index equal to it.
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin());
  }

  // A title of exactly n characters, unique to this test process.
  static std::string title_of_length(const std::string& start, std::size_t n) {
    // The process id keeps the title apart from windows of other test runs on the same desktop.
    // Padding is counted in characters: "Uzun başlıq" with a four-digit id and two blanks is 17,
    // so 63 letters are added to reach 80. A start already longer than n is returned uncut.
    std::string title = start + " " + std::to_string(getpid()) + " ";
    while (ravik_core::char_count(title) < n) title += "ə";
    return title;
  }

  std::unique_ptr<Display, DisplayCloser> display_;
};

TEST_F(WindowMenu, LongTitleShowsSeventyCharactersAndIsStoredWhole) {
  const std::string long_title = title_of_length("Uzun başlıq", 80);
  // The window has to be listed before the App is built, because the panel takes its titles at
  // that moment and does not follow later changes.
  open(long_title);
  store({{"area", "window"}, {"window", long_title}});
  App app;
  ASSERT_NE(app.settings().win_var(), nullptr);
  // Preselected in full, and kept in full when the menu is not touched.
  EXPECT_EQ(app.settings().win_var()->get(), long_title);
  const auto& entries = window_menu(app).values();
  // The menu's entries and win_titles() run in parallel, so the position of a whole title is also
  // the position of its cut entry.
  const std::size_t at = index_of(app.settings().win_titles(), long_title);
  ASSERT_LT(at, entries.size());
  EXPECT_EQ(entries[at], ravik_core::first_chars(long_title, 70));
  for (const std::string& entry : entries) EXPECT_LE(ravik_core::char_count(entry), 70u);
  app.settings().collect();
  EXPECT_EQ(saved()["window"], long_title);
  // Picking the cut entry stores the whole title too.
  window_menu(app).choose(at);
  // The variable now holds just the 70-character entry, while the file must get all 80 characters.
  // collect therefore has to map the entry back to a listed title and cannot store the variable's
  // text as it is.
  EXPECT_EQ(app.settings().win_var()->get(), ravik_core::first_chars(long_title, 70));
  app.settings().collect();
  EXPECT_EQ(saved()["window"], long_title);
}

TEST_F(WindowMenu, TwoTitlesSharingTheirFirstSeventyCharactersStoreTheFirst) {
  // The shared part is exactly 70 characters, so the endings fall wholly past the cut and the two
  // menu entries read the same.
  const std::string shared = title_of_length("Eyni başlanğıc", 70);
  open(shared + " — birinci");
  open(shared + " — ikinci");
  App app;
  // Choosing the area builds the window panel, so it happens after both windows are open.
  area_selector(app).choose(WINDOW);
  const std::vector<std::string> titles = app.settings().win_titles();
  const std::size_t first = index_of(titles, shared + " — birinci");
  const std::size_t second = index_of(titles, shared + " — ikinci");
  ASSERT_LT(first, second) << "listed in the order they were opened";
  ASSERT_LT(second, titles.size());
  // The second is picked first on purpose: the file must then already hold the first title, which
  // cannot be left over from an earlier pick of the first.
  for (std::size_t picked : {second, first}) {
    window_menu(app).choose(picked);
    app.settings().collect();
    EXPECT_EQ(saved()["window"], shared + " — birinci");
  }
}

TEST_F(WindowMenu, StoredTitleNoLongerOpenPreselectsTheFirstAndRefreshShowsNewWindows) {
  open("Açıq pəncərə " + std::to_string(getpid()));
  store({{"area", "window"}, {"window", "Bağlanmış pəncərə " + std::to_string(getpid())}});
  App app;
  ASSERT_FALSE(app.settings().win_titles().empty());
  // The comparison is with whatever title leads the list, not with the window opened above, since
  // other windows on the desktop may be listed before it.
  EXPECT_EQ(app.settings().win_var()->get(), app.settings().win_titles().front());
  EXPECT_EQ(window_menu(app).get(), app.settings().win_titles().front());

  const std::string later = "Sonra açılan " + std::to_string(getpid());
  open(later);
  // An index equal to the size means not listed: the titles are a snapshot, and a window opened
  // afterwards stays out until the refresh.
  ASSERT_EQ(index_of(app.settings().win_titles(), later), app.settings().win_titles().size());
  ui::Button* refresh = button_with_text(app.settings().area_extra(), "Yenilə");
  ASSERT_NE(refresh, nullptr);
  // The click rebuilds the panel that holds this very button, so the pointer is not used again
  // after it.
  refresh->invoke();
  EXPECT_LT(index_of(app.settings().win_titles(), later), app.settings().win_titles().size());
  EXPECT_EQ(app.settings().win_var()->get(), app.settings().win_titles().front());
  // Still one menu and one button: the panel was replaced, not added to.
  EXPECT_EQ(find_all<ui::OptionMenu>(app.settings().area_extra()).size(), 1u);
  EXPECT_EQ(find_all<ui::Button>(app.settings().area_extra()).size(), 1u);
}

// ---- Microphones: real PulseAudio servers -------------------------------------------------

TEST_F(Settings, MicrophoneMenuListsTheSoundServersMicrophones) {
  store({{"mic", true}});
  App app;
  const std::vector<std::string> mics = ravik_core::microphones();
  // Both sides of the later comparison come from the same sound server. Without this check, two
  // empty lists would pass as equal.
  ASSERT_FALSE(mics.empty()) << "the desktop's sine source";
  auto menus = find_all<ui::OptionMenu>(app.settings().mic_row());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]->values(), mics);
  ASSERT_NE(app.settings().micname_var(), nullptr);
  EXPECT_EQ(app.settings().micname_var()->get(), mics.front());
}

TEST_F(Settings, StoredMicrophoneIsPreselectedAndAnUnknownOneFallsToTheFirst) {
  // The null sink adds a monitor source that must not be listed, and the two sine sources play the
  // microphones. The nested quotes keep the description with blanks in one piece through the
  // module arguments.
  ravik_test::PrivatePulse pulse(
      {"module-null-sink sink_name=speaker",
       "module-sine-source source_name=a source_properties=device.description=Daxili",
       "module-sine-source source_name=b "
       "source_properties='device.description=\"Qulaqlıq mikrofonu (USB)\"'"});
  // Declared after the server, so it is destroyed first and the variable does not outlast the
  // server it names. It has to be set before the microphones are listed or an App is built.
  ScopedEnv server("PULSE_SERVER", pulse.server());
  const std::vector<std::string> mics = {"Daxili", "Qulaqlıq mikrofonu (USB)"};
  ASSERT_EQ(ravik_core::microphones(), mics);

  store({{"mic", true}, {"mic_name", "Qulaqlıq mikrofonu (USB)"}});
  {
    // The block ends this App before the next settings are stored and the second App is built, so
    // the two never exist side by side.
    App app;
    EXPECT_EQ(app.settings().micname_var()->get(), mics[1]);
    // An untouched menu must save the preselected second name; the choice made after it shows that
    // a pick replaces that name.
    app.settings().collect();
    EXPECT_EQ(saved()["mic_name"], mics[1]);
    find_all<ui::OptionMenu>(app.settings().mic_row()).at(0)->choose(0);
    app.settings().collect();
    EXPECT_EQ(saved()["mic_name"], mics[0]);
  }
  store({{"mic", true}, {"mic_name", "Çıxarılmış mikrofon"}});
  App app;
  EXPECT_EQ(app.settings().micname_var()->get(), mics[0]);
}

TEST_F(Settings, MicrophoneSwitchOffEmptiesTheRowAndKeepsTheStoredName) {
  store({{"mic", false}, {"mic_name", "Saxlanmış"}});
  App app;
  EXPECT_TRUE(app.settings().mic_row().children().empty());
  // Toggling the switch rebuilds the row, which setting mic_var() alone is not shown to do.
  mic_switch(app).toggle();
  EXPECT_EQ(find_all<ui::OptionMenu>(app.settings().mic_row()).size(), 1u);
  mic_switch(app).toggle();
  EXPECT_TRUE(app.settings().mic_row().children().empty());
  // While the switch was on, the row offered the desktop's own microphones, and "Saxlanmış" is a
  // stored name. With the row empty again, collect must not save anything that was preselected in
  // between.
  app.settings().collect();
  EXPECT_EQ(saved()["mic_name"], "Saxlanmış");
  EXPECT_EQ(saved()["mic"], false);
}

TEST_F(Settings, NoMicrophoneShowsTheAmberWarningAndKeepsTheStoredName) {
  // A sound server with a speaker only: its monitor is no microphone.
  ravik_test::PrivatePulse pulse({"module-null-sink sink_name=speaker"});
  ScopedEnv server("PULSE_SERVER", pulse.server());
  // PulseAudio gives every sink a monitor source, so the server's raw source list is not empty
  // here. The list of microphones has to leave monitors out.
  ASSERT_TRUE(ravik_core::microphones().empty());
  store({{"mic", true}, {"mic_name", "Saxlanmış"}});
  App app;
  auto labels = find_all<ui::Label>(app.settings().mic_row());
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->text(), "Mikrofon tapılmadı");
  // The colour is read back from Tk itself, so this checks what the widget really has.
  EXPECT_EQ(app.interp().call(labels[0]->path(), "cget", "-foreground"), "#f59e0b");
  EXPECT_EQ(app.settings().micname_var(), nullptr);
  app.settings().collect();
  EXPECT_EQ(saved()["mic_name"], "Saxlanmış");
  // The missing device does not turn the choice off: the switch stays on and the old name stays
  // stored, while micname_var() is null because there is no menu.
  EXPECT_EQ(saved()["mic"], true);
}

TEST_F(Settings, UnreachableSoundServerCountsAsNoMicrophone) {
  // The socket is never created, so connecting fails. That failure must end as an empty list with
  // the same warning, not as an error.
  ScopedEnv server("PULSE_SERVER", "unix:" + (temp_.path() / "no-such-socket").string());
  store({{"mic", true}});
  App app;
  EXPECT_EQ(label_texts(app.settings().mic_row()), std::vector<std::string>{"Mikrofon tapılmadı"});
}

// ---- Output folder --------------------------------------------------------------------------

TEST_F(Settings, FolderLabelShowsUpTo36CharactersWhole) {
  struct Case {
    std::string out_dir, shown;
  };
  const std::string thirty_six = "/home/aygün/Videolar/Tarvelo/abcd/də";
  const std::string thirty_seven = "/home/aygün/Videolar/Tarvelo/abcd/dəf";
  // The two folders lie on either side of the limit: 36 characters are shown whole, and one more
  // letter brings in the ellipsis. Each pass builds its own App after storing, since the label is
  // filled from the stored settings.
  for (const Case& c :
       {Case{thirty_six, thirty_six}, Case{thirty_seven, "…/aygün/Videolar/Tarvelo/abcd/dəf"}}) {
    store({{"out_dir", c.out_dir}});
    App app;
    EXPECT_EQ(app.settings().dir_lbl().text(), c.shown);
  }
}

TEST_F(Settings, ChosenFolderIsSavedAtOnceAndCancelChangesNothing) {
  const fs::path start = temp_.path() / "Başlanğıc qovluq";
  fs::create_directories(start);
  store({{"out_dir", start.string()}, {"fps", 60}});
  // The file's raw text is kept, not its parsed values, so even a rewrite with equal settings but
  // another layout would count as a change after cancel.
  const std::string before = ravik_test::read_file(config_file());
  App app;
  // Tk's folder dialog becomes transient for its parent only while the parent is viewable. The
  // owner check below would fail on a window that was not shown.
  show(app);
  ui::Button* folder_button = button_with_text(app, "Qovluq");
  ASSERT_NE(folder_button, nullptr);

  const std::string dialog = ".__tk_choosedir";
  tk::Timers timers;
  std::string title, owner, starts_in;
  std::string typed;
  // A std::function, because the lambda schedules itself again and so needs a name it can capture.
  // It runs from the event loop that the open dialog keeps turning, while folder_button->invoke()
  // is still waiting for the dialog to close.
  std::function<void()> answer = [&] {
    // The dialog may not be there yet, or may exist unmapped: Tk withdraws it on closing and uses
    // it again, so on the second round existence proves nothing. Until it is viewable, the check
    // repeats every 20 ms.
    if (app.interp().call("winfo", "exists", dialog) != "1" ||
        app.interp().call("winfo", "viewable", dialog) != "1") {
      timers.after(20, answer);
      return;
    }
    title = app.interp().call("wm", "title", dialog);
    owner = app.interp().call("wm", "transient", dialog);
    // This reads the Tcl array in which Tk's dialog script keeps its state, as the starting folder
    // is not an option that can be queried on the window.
    starts_in = app.interp().call("set", "::tk::dialog::file::__tk_choosedir(selectPath)");
    // One handler serves both rounds: an empty typed means cancel, and the second round fills it
    // in before the click.
    if (typed.empty()) {
      app.interp().call(dialog + ".contents.f2.cancel", "invoke");
      return;
    }
    // A folder that does not exist yet: the dialog takes it on the second OK.
    app.interp().call(dialog + ".contents.f2.ent", "delete", 0, "end");
    app.interp().call(dialog + ".contents.f2.ent", "insert", 0, typed);
    app.interp().call(dialog + ".contents.f2.ok", "invoke");
    app.interp().call(dialog + ".contents.f2.ok", "invoke");
  };

  // Scheduled before the click, since invoke() returns only once the dialog is closed; a timer
  // started after it would come too late to answer.
  timers.after(20, answer);
  folder_button->invoke();
  EXPECT_EQ(title, "Videolar hara yazılsın?");
  EXPECT_EQ(owner, ".");
  EXPECT_EQ(starts_in, start.string());
  EXPECT_EQ(ravik_test::read_file(config_file()), before) << "cancel saves nothing";
  EXPECT_EQ(app.settings().dir_lbl().text(), dir_text(start.string()));

  typed = (temp_.path() / "Yeni videolar qovluğu").string();
  timers.after(20, answer);
  folder_button->invoke();
  // Both copies are checked, the settings in memory and the file, and no collect is called between
  // them. The untouched fps shows that saving the folder keeps the other keys.
  EXPECT_EQ(app.stored_settings().out_dir, typed);
  EXPECT_EQ(saved()["out_dir"], typed) << "saved the moment it is chosen";
  EXPECT_EQ(saved()["fps"], 60);
  EXPECT_EQ(app.settings().dir_lbl().text(), dir_text(typed));
}

// A folder not made yet (its drive came back, the user typed it in the file): the dialog opens
// at its nearest parent that exists, not in the program's working folder.
TEST_F(Settings, FolderDialogOpensAtTheNearestExistingParentOfAFolderNotMadeYet) {
  const fs::path start = temp_.path() / "Başlanğıc qovluq";
  fs::create_directories(start);
  // Two levels are missing, "Tarvelo" and "Yeni", so looking at the direct parent alone is not
  // enough: the search has to climb until it reaches start.
  store({{"out_dir", (start / "Tarvelo" / "Yeni").string()}});
  const std::string before = ravik_test::read_file(config_file());
  App app;
  show(app);
  std::string starts_in;
  // It must be in place before the click, because invoke() does not return while the dialog is
  // open. The callback notes the starting folder.
  gui_test::DialogAnswerer cancel(app.interp(), gui_test::FOLDER_DIALOG, ".contents.f2.cancel",
                                  [&](const std::string& dialog) {
                                    starts_in = gui_test::folder_dialog_at(app.interp(), dialog);
                                  });
  button_with_text(app, "Qovluq")->invoke();
  EXPECT_EQ(starts_in, start.string());
  EXPECT_EQ(ravik_test::read_file(config_file()), before);
}

// ---- Recent videos and the hand-offs behind their buttons ---------------------------------

class RecentVideos : public Settings {
 protected:
  RecentVideos()
      : path_("PATH",
              xdg_open_.bin().string() + ":" + platform::env_var("PATH").value_or("/usr/bin:/bin")),
        bus_("DBUS_SESSION_BUS_ADDRESS", file_manager_.bus_address()) {}

  // A video file of `bytes` bytes in a folder whose name has a blank.
  std::string video(const std::string& name, std::size_t bytes) {
    fs::path folder = temp_.path() / "Tarvelo videolar";
    fs::create_directories(folder);
    ravik_test::write_file(folder / name, std::string(bytes, 'v'));
    return (folder / name).string();
  }

  struct Row {
    std::string name, size;
    ui::Button* folder;
    ui::Button* play;
  };
  // The rows of the list as they stand: name and size labels, folder and play buttons.
  static std::vector<Row> rows(App& app) {
    std::vector<Row> found;
    for (const auto& child : app.recent().children()) {
      auto* frame = dynamic_cast<ui::Frame*>(child.get());
      if (!frame) continue;
      auto labels = find_all<ui::Label>(*frame);
      auto buttons = find_all<ui::Button>(*frame);
      EXPECT_EQ(labels.size(), 2u);
      EXPECT_EQ(buttons.size(), 2u);
      // The checks above do not stop the function, as GoogleTest's fatal assertions need a void
      // return type. This skip keeps the indexing below in range when a row is malformed.
      if (labels.size() != 2 || buttons.size() != 2) continue;
      // Created from the right: play, folder, the size, then the name.
      found.push_back({labels[1]->text(), labels[0]->text(), buttons[1], buttons[0]});
    }
    return found;
  }

  ravik_test::XdgOpenStandIn xdg_open_;
  ravik_test::FileManagerStandIn file_manager_;
  ScopedEnv path_, bus_;
};

TEST_F(RecentVideos, ShowsTheFirstFourThatStillExistWithNameAndSize) {
  // The second path is missing and must not use up one of the four places, so "Ekran 5" still
  // appears; "Ekran 6" exists but comes fifth and is left out. The sizes test the rounding: 1536
  // bytes, 1.5 KB, reads "2 KB", while 1572864 bytes reads "1.5 MB" with a decimal.
  const std::vector<std::string> paths = {
      video("Ekran 1.mp4", 0),       temp_.path().string() + "/gone.mp4",
      video("Ekran 3.mp4", 1536),    video("Ekran 4.mp4", 3 * 1024 * 1024 / 2),
      video("Ekran 5 ğ ə.mp4", 100), video("Ekran 6.mp4", 10)};
  store({{"recent", paths}});
  App app;
  ASSERT_FALSE(app.recent().children().empty());
  auto* caption = dynamic_cast<ui::Label*>(app.recent().children().front().get());
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text(), "Son videolar");
  std::vector<Row> shown = rows(app);
  ASSERT_EQ(shown.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"Ekran 1.mp4", "0 B"},
                                                                     {"Ekran 3.mp4", "2 KB"},
                                                                     {"Ekran 4.mp4", "1.5 MB"},
                                                                     {"Ekran 5 ğ ə.mp4", "100 B"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shown[i].name, expected[i].first);
    EXPECT_EQ(shown[i].size, expected[i].second);
    EXPECT_NE(shown[i].play->image(), nullptr);
    EXPECT_NE(shown[i].folder->image(), nullptr);
    EXPECT_EQ(shown[i].play->text(), "");
  }
  // A rebuild gives the same picture, without duplicates; the stored list is not touched.
  app.recent_refresh();
  // Five children are the caption and four rows. Rows left behind by the first build would raise
  // the count.
  EXPECT_EQ(app.recent().children().size(), 5u);
  EXPECT_EQ(app.stored_settings().recent, paths);
}

TEST_F(RecentVideos, EmptyOrAllMissingListLeavesTheBoxEmpty) {
  // No stored videos and only missing ones must look alike: the caption goes too, not just the
  // rows.
  for (const SettingsJson& recent :
       {SettingsJson::array(),
        SettingsJson({temp_.path().string() + "/a.mp4", "/nowhere/b.mp4"})}) {
    store({{"recent", recent}});
    App app;
    EXPECT_TRUE(app.recent().children().empty()) << recent.dump();
  }
}

TEST_F(RecentVideos, DeletedVideoDisappearsAtTheNextRebuildButStaysStored) {
  const std::vector<std::string> paths = {video("Ekran 1.mp4", 5), video("Ekran 2.mp4", 5)};
  store({{"recent", paths}});
  App app;
  ASSERT_EQ(rows(app).size(), 2u);
  fs::remove(paths[0]);
  EXPECT_EQ(rows(app).size(), 2u) << "nothing updates by itself";
  app.recent_refresh();
  ASSERT_EQ(rows(app).size(), 1u);
  EXPECT_EQ(rows(app)[0].name, "Ekran 2.mp4");
  // A missing file is filtered when the rows are built and is not removed from the stored list, so
  // the path can show again if the file returns.
  EXPECT_EQ(app.stored_settings().recent, paths);
}

TEST_F(RecentVideos, EachRowsButtonsHandOverThatRowsPath) {
  const std::vector<std::string> paths = {video("Birinci video.mp4", 1),
                                          video("İkinci video.mp4", 2),
                                          video("Üçüncü, son video.mp4", 3)};
  store({{"recent", paths}});
  App app;
  std::vector<Row> shown = rows(app);
  ASSERT_EQ(shown.size(), 3u);
  // Later changes of the stored list do not reach the buttons.
  app.stored_settings().recent.clear();

  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i].play->invoke();
    // The program starts in a process of its own, so its record arrives some time after the click.
    // Waiting for i + 1 calls also keeps one row's start from mixing with the next.
    ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == i + 1; }));
    auto calls = xdg_open_.calls();
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), std::vector<std::string>{paths[i]}) !=
                calls.end())
        << paths[i] << " reaches xdg-open as one argument";
  }
  // The last row and then the first are clicked, leaving out the middle one, so a handler tied to
  // a fixed or the latest row would give a wrong set of paths.
  for (std::size_t i : {2u, 0u}) {
    shown[i].folder->invoke();
  }
  ASSERT_TRUE(wait_until([&] { return file_manager_.calls().size() == 2; }));
  auto shown_items = file_manager_.calls();
  // The two requests may be recorded in either order, so both lists are sorted before they are
  // compared.
  std::sort(shown_items.begin(), shown_items.end());
  std::vector<std::vector<std::string>> expected = {{platform::file_uri(paths[0])},
                                                    {platform::file_uri(paths[2])}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown_items, expected);
  EXPECT_EQ(xdg_open_.calls().size(), 3u) << "the file manager answered: no folder opened";
}

TEST_F(RecentVideos, PlayingAVideoRemovedSinceTheRebuildShowsNothing) {
  const std::string path = video("Silinəcək.mp4", 4);
  store({{"recent", {path}}});
  App app;
  show(app);
  std::vector<Row> shown = rows(app);
  ASSERT_EQ(shown.size(), 1u);
  // Removed after the rows were built, so the button still stands for a file that is gone. The
  // click hands the path over all the same.
  fs::remove(path);
  shown[0].play->invoke();
  ASSERT_TRUE(wait_until([&] { return xdg_open_.calls().size() == 1; }));
  // A message box would appear only while events are handled and might come late, so the loop runs
  // on for 300 ms before its absence is checked.
  gui_test::pump_for(app.interp(), std::chrono::milliseconds(300));
  EXPECT_EQ(app.interp().call("winfo", "exists", gui_test::message_box()), "0");
}

// ---- The window fits what it holds --------------------------------------------------------

namespace {

// Screen rectangle of a widget: left, top, right, bottom.
std::vector<int> screen_box(App& app, const std::string& path) {
  // Root coordinates put every widget in one system whatever its parent, so boxes can be compared
  // directly. Right and bottom are the first pixels past the widget, so touching neighbours have
  // equal edges.
  tk::Interp& tk = app.interp();
  int x = tk.call_int({"winfo", "rootx", path}), y = tk.call_int({"winfo", "rooty", path});
  return {x, y, x + tk.call_int({"winfo", "width", path}),
          y + tk.call_int({"winfo", "height", path})};
}

// Every row of the recent list lies whole inside the window at its full requested height.
void expect_rows_whole(App& app, std::size_t rows, const std::string& state) {
  // Tk delays layout until it is idle. Without this update the sizes measured below could date
  // from before the latest change.
  app.interp().update();
  const std::vector<int> window = screen_box(app, ".");
  std::size_t frames = 0;
  for (const auto& child : app.recent().children()) {
    if (!child->exists()) continue;
    const std::vector<int> box = screen_box(app, child->path());
    EXPECT_LE(box[3], window[3]) << state << ": " << child->path() << " reaches below the window";
    // Tk shrinks widgets when their window is too small, so a row can lie inside the window and
    // still be cut. Comparing with the requested height catches that.
    EXPECT_EQ(child->height(), child->req_height())
        << state << ": " << child->path() << " squashed";
    // The caption is measured like the rows but is no frame, so it does not count towards the
    // expected number.
    if (dynamic_cast<ui::Frame*>(child.get())) ++frames;
  }
  EXPECT_EQ(frames, rows) << state;
  // The status line and the start button are whole too.
  EXPECT_LE(screen_box(app, app.flow().status().path())[3], window[3]) << state;
}

}  // namespace

TEST_F(RecentVideos, EveryRowIsWholeInEveryPanelStateAndAfterTheListGrows) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 4; ++i) paths.push_back(video("Ekran " + std::to_string(i) + ".mp4", 100));
  for (std::size_t count : {0u, 1u, 4u}) {
    store({{"recent", std::vector<std::string>(paths.begin(), paths.begin() + count)},
           {"area", "screen"},
           {"mic", false}});
    App app;
    show(app);
    // WINDOW comes again at the end, after the other panels, so a size left over from an earlier
    // panel would show too.
    for (const std::string& area : {WINDOW, REGION, SCREEN, WINDOW}) {
      area_selector(app).choose(area);
      for (bool mic : {true, false}) {
        // toggle() only flips the switch, so it is used just when the state differs from the
        // wanted one.
        if (mic_switch(app).get() != mic) mic_switch(app).toggle();
        expect_rows_whole(app, count,
                          std::to_string(count) + " videos, " + area + (mic ? ", microphone" : ""));
      }
    }
  }
  // A run that starts with none and gains videos shows every new row.
  store({{"recent", SettingsJson::array()}, {"area", "window"}, {"mic", true}});
  App app;
  show(app);
  const int empty_height = app.height();
  for (std::size_t count = 1; count <= 4; ++count) {
    // The list is changed in memory and the file is not written; recent_refresh() builds the rows
    // from it. The prefix grows by one path each time, from one row to four.
    app.stored_settings().recent = std::vector<std::string>(paths.begin(), paths.begin() + count);
    app.recent_refresh();
    expect_rows_whole(app, count, std::to_string(count) + " after recordings");
  }
  // The added rows are given room by a taller window, not by squeezing what was there before.
  EXPECT_GT(app.height(), empty_height);
}

TEST_F(RecentVideos, ALongNameIsCutInItsMiddleAndTheRowKeepsItsButtons) {
  const std::string name =
      "Ekran_2025-01-02_10-11-12_müştəri_problemi_kassa_proqramında_çap_düyməsi_işləmir.mp4";
  store({{"recent", {video(name, 2048)}}});
  App app;
  show(app);
  std::vector<Row> shown = rows(app);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].name, name);
  EXPECT_TRUE(shown[0].name.starts_with("Ekran_2025")) << shown[0].name;
  EXPECT_TRUE(shown[0].name.ends_with("işləmir.mp4")) << shown[0].name;
  EXPECT_NE(shown[0].name.find("…"), std::string::npos);
  EXPECT_EQ(shown[0].size, "2 KB");
  // The caption is the first child, so with a single video the last child is that video's row.
  const std::string row = app.recent().children().back()->path();
  const std::vector<int> row_box = screen_box(app, row);
  const std::vector<int> play = screen_box(app, shown[0].play->path());
  const std::vector<int> folder = screen_box(app, shown[0].folder->path());
  EXPECT_LE(play[2], row_box[2]);
  // Written so that the buttons may touch but not overlap: the folder button's right edge can
  // equal the play button's left edge.
  EXPECT_LT(folder[2], play[0] + 1);
  // The fixed width shows that the long name gave way and the buttons did not.
  EXPECT_EQ(shown[0].play->width(), 34);
  EXPECT_EQ(shown[0].folder->width(), 34);
  // The size label ends before the folder button starts.
  for (ui::Label* label : find_all<ui::Label>(*app.recent().children().back())) {
    EXPECT_LE(screen_box(app, label->path())[2], folder[0]) << label->text();
  }
}

// The folder line under the frame-rate row: a long folder and "60 kadr (hərəkətli)" overflow
// nothing, the menu shows its whole entry and the button keeps its width and a gap.
TEST_F(Settings, FrameRateAndFolderRowOverflowNothing) {
  const std::string out_dir = "/home/aygün/Videolar/Tarvelo/müştəri problemləri/2025/yanvar/kassa";
  store({{"fps", 60}, {"out_dir", out_dir}});
  App app;
  show(app);
  // The frame-rate menu is the last option menu found in the window; a menu added after it would
  // be picked up here instead.
  ui::OptionMenu& menu = *find_all<ui::OptionMenu>(app).back();
  ui::Button& folder = *button_with_text(app, "Qovluq");
  const std::vector<int> m = screen_box(app, menu.path());
  const std::vector<int> f = screen_box(app, folder.path());
  // The label's parent is taken as the card, and its edges are the limits that the button and the
  // folder line must keep to.
  const std::vector<int> card = screen_box(app, app.settings().dir_lbl().parent()->path());
  EXPECT_GE(f[0] - m[2], 12) << "a gap between the menu and the button";
  // A width equal to the requested one means the layout did not squeeze the button, which staying
  // inside the card would not prove by itself.
  EXPECT_EQ(folder.width(), folder.req_width());
  EXPECT_LE(f[2], card[2]);
  EXPECT_EQ(menu.width(), menu.req_width());
  const std::vector<int> label = screen_box(app, app.settings().dir_lbl().path());
  EXPECT_LE(label[2], card[2]);
  EXPECT_GE(label[0], card[0]);
  // The label's top lies at or below the button's bottom, so a long folder cannot take width from
  // the menu or the button.
  EXPECT_GE(label[1], f[3]) << "the folder has a line of its own";
  EXPECT_EQ(app.settings().dir_lbl().text(), dir_text(out_dir))
      << "shortened by the 36-character rule only";
}
