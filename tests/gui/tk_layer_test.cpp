// The C++ layer over Tcl/Tk, against a real Tk in the virtual desktop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/gui_support.h"
#include "tk/command.h"
#include "tk/dialogs.h"
#include "tk/interp.h"
#include "tk/photo.h"
#include "tk/timers.h"
#include "tk/variable.h"
#include "tk/window.h"

using namespace tq_ravik;
using namespace std::chrono_literals;

namespace {

// Checks the C++ wrappers by acting on Tk through one route and reading the result back through
// another, such as a wrapper's write against a raw Tcl query. The fixture gives each test an
// interpreter of its own and a collector for errors raised in callbacks. The hostile texts double
// as a probe: one of them would create ::pwned if it were evaluated, so several tests end by
// asking whether that variable exists. Tests that need timers run the event loop with pump_until
// until a flag set by a callback turns true.
class TkLayer : public ::testing::Test {
 protected:
  // Locals of a test body are destroyed before the fixture's members, so commands, timers and
  // windows built on this interpreter go before it does.
  tk::Interp tk;
  // Collects exceptions thrown by callbacks as well as Tcl's background errors; the tests compare
  // its size and messages.
  gui_test::CallbackErrors errors;
};

// Texts that would run code or break a script if they were pasted into one.
const std::vector<std::string> HOSTILE_TEXTS = {
    "Tarvelo {Ravik",
    "Tarvelo } Ravik {",
    "quote \" inside",
    "[set ::pwned 1]",
    "$::tcl_version and $env(HOME)",
    "back\\slash\\",
    "semi; exit 3",
    "line\nbreak",
    "Ekran — ə ş ğ ı ö ü ç ×",
    "",
};

}  // namespace

TEST_F(TkLayer, HostileWindowTitlesShowAsTheyAreAndRunNothing) {
  for (const std::string& title : HOSTILE_TEXTS) {
    // The last text is empty and must still arrive as a word of its own. Without it the call would
    // be a query, and the title of the round before would remain.
    tk.call("wm", "title", ".", title);
    EXPECT_EQ(tk.call("wm", "title", "."), title);
  }
  EXPECT_EQ(tk.call("info", "exists", "::pwned"), "0");
}

TEST_F(TkLayer, ScriptPassesEveryWordUnchanged) {
  std::vector<std::string> received;
  tk::Command record(tk, [&](const std::vector<std::string>& args) { received = args; });
  tk::Words words;
  for (const std::string& text : HOSTILE_TEXTS) words.emplace_back(text);
  // uplevel evaluates its argument as code at global level, so this tests the quoting done by
  // script(): ten texts must come out as ten arguments, the empty one included.
  tk.call("uplevel", "#0", record.script(words));
  EXPECT_EQ(received, HOSTILE_TEXTS);
  EXPECT_EQ(tk.call("info", "exists", "::pwned"), "0");
}

TEST_F(TkLayer, ListsRoundTripThroughScriptAndSplit) {
  tk::Words words;
  for (const std::string& text : HOSTILE_TEXTS) words.emplace_back(text);
  // No command runs here: quoting alone must be reversible, so that splitting the script gives
  // back the same ten words.
  EXPECT_EQ(tk::split_list(tk::script(words)), HOSTILE_TEXTS);
}

TEST_F(TkLayer, FailingCommandThrowsTclError) {
  EXPECT_THROW(tk.call("no_such_command_here"), tk::TclError);
  // The Tcl command itself succeeds and returns "abc"; the failure is in the conversion to a
  // number, and it must surface as the same exception type.
  EXPECT_THROW(tk.call_int({"set", "x", "abc"}), tk::TclError);
  EXPECT_EQ(tk.call_int({"expr", "6*7"}), 42);
}

TEST_F(TkLayer, ThrowingButtonCommandDoesNotStopTheEventLoop) {
  int presses = 0;
  tk::Command boom(tk, [&] {
    ++presses;
    throw std::runtime_error("boom from a button");
  });
  tk::Window button(tk, "button", ".", "b", {"-text", "x", "-command", boom.name()});
  button.pack();
  tk.call("wm", "deiconify", ".");
  // The exception has to be caught before it reaches Tcl's C frames, so invoke returns an empty
  // result as if the handler had succeeded.
  EXPECT_EQ(button.command({"invoke"}), "");
  EXPECT_EQ(button.command({"invoke"}), "");
  EXPECT_EQ(presses, 2);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "boom from a button");

  // The loop keeps going: a later timer still fires, and Tk opened no error window.
  tk::Timers timers;
  bool later = false;
  // Throws an int, which is no std::exception, so this counts as the third error only if the layer
  // catches every type.
  timers.after(0, [] { throw 7; });
  timers.after(30, [&] { later = true; });
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return later; }));
  EXPECT_EQ(errors.size(), 3u);
  // An error window would be listed as a second child of the main window.
  EXPECT_EQ(tk.call("winfo", "children", "."), button.path());
}

TEST_F(TkLayer, TclBackgroundErrorsAreSwallowed) {
  // The script fails inside the event loop, where no C++ call is waiting for its result, so Tcl
  // passes the error to its background error handler.
  tk.eval_constant("after 0 {error {background boom}}");
  tk::Timers timers;
  // Tk's own handler would open a modal error window; close it so the test fails, not hangs.
  timers.after(300, [&] {
    if (tk.call("winfo", "exists", ".bgerrorDialog") == "1") {
      ADD_FAILURE() << "Tk showed its background error window";
      tk.call("destroy", ".bgerrorDialog");
    }
  });
  bool later = false;
  timers.after(50, [&] { later = true; });
  // Tk reports a background error once the loop is idle: on a busy machine both timers are due
  // at the same turn, and the later one runs before the report.
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return later && !errors.empty(); }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "background boom");
  EXPECT_EQ(tk.call("winfo", "children", "."), "");
}

TEST_F(TkLayer, CommandDestroyedByItsOwnHandlerFinishesSafely) {
  // Starts empty so that the handler can capture the pointer that will own its own command.
  auto command = std::make_unique<tk::Command>();
  std::string seen;
  *command = tk::Command(tk, [&](const std::vector<std::string>& args) {
    // Destroys the command in the middle of its own call. The layer must keep the handler and its
    // arguments alive until it returns, or the next line would use freed captures.
    command.reset();
    seen = args.at(0);  // the handler's own state is still valid here
  });
  std::string name = command->name();
  tk.call(name, "still here");
  EXPECT_EQ(seen, "still here");
  EXPECT_EQ(tk.call("info", "commands", name), "");
}

TEST_F(TkLayer, DestroyedCommandIsUnregistered) {
  std::string name;
  {
    tk::Command command(tk, [] {});
    name = command.name();
    // "info commands" with a name returns that name while the command is registered and an empty
    // string once it is not.
    EXPECT_EQ(tk.call("info", "commands", name), name);
  }
  EXPECT_EQ(tk.call("info", "commands", name), "");
}

TEST_F(TkLayer, TimersFireInOrderAndCancelWithTheirOwner) {
  std::vector<int> fired;
  auto owner = std::make_unique<tk::Timers>();
  tk::Timers keeper;
  // Armed before the shorter timer, so the expected order 1, 2 proves that the delay decides and
  // not the order of the calls.
  keeper.after(40, [&] { fired.push_back(2); });
  keeper.after(10, [&] { fired.push_back(1); });
  owner->after(20, [&] { fired.push_back(99); });
  owner->after_idle([&] { fired.push_back(98); });
  // Goes before the event loop has run once, so both its timer and its idle callback are still
  // waiting and must be cancelled.
  owner.reset();
  bool done = false;
  // Later than the longest of the other delays, so a callback that survived its owner would have
  // been recorded by then.
  keeper.after(120, [&] { done = true; });
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return done; }));
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST_F(TkLayer, TimerMayDestroyItsOwnerWhileRunning) {
  auto owner = std::make_unique<tk::Timers>();
  bool ran = false;
  owner->after(0, [&] {
    // Destroys the Timers object that started this callback; the write to ran after it works only
    // if the callback outlives its owner until it returns.
    owner.reset();
    ran = true;
  });
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return ran; }));
  EXPECT_EQ(owner, nullptr);
}

TEST_F(TkLayer, CancelledTimerDoesNotFire) {
  tk::Timers timers;
  bool fired = false, done = false;
  auto id = timers.after(10, [&] { fired = true; });
  EXPECT_TRUE(timers.pending(id));
  timers.cancel(id);
  timers.cancel(id);  // twice is harmless
  timers.after(60, [&] { done = true; });
  ASSERT_TRUE(gui_test::pump_until(tk, [&] { return done; }));
  EXPECT_FALSE(fired);
}

TEST_F(TkLayer, VariablesNotifyWatchersOfEveryWrite) {
  auto text = std::make_shared<tk::StringVar>(tk, "Bütün ekran");
  std::vector<std::string> seen;
  // The watcher reads the variable itself, so it must be called after the new value is in place.
  auto id = text->watch([&] { seen.push_back(text->get()); });
  text->set("Sahə seç");
  tk.call("set", text->name(), "[Pəncərə]");  // as a Tk widget would write it
  // From here on writes are no longer reported: the third value must be missing from the list of
  // two.
  text->unwatch(id);
  text->set("unseen");
  EXPECT_EQ(seen, (std::vector<std::string>{"Sahə seç", "[Pəncərə]"}));

  tk::BoolVar flag(tk, true);
  EXPECT_TRUE(flag.get());
  // "nonsense" is no Tcl boolean; get must answer false for it instead of throwing.
  for (const char* word : {"0", "false", "no", "off", "nonsense"}) {
    tk.call("set", flag.name(), word);
    EXPECT_FALSE(flag.get()) << word;
  }
  for (const char* word : {"1", "true", "yes", "on"}) {
    tk.call("set", flag.name(), word);
    EXPECT_TRUE(flag.get()) << word;
  }

  // Copied first, because the object that holds the name is gone after the reset.
  std::string name = text->name();
  text.reset();
  EXPECT_EQ(tk.call("info", "exists", name), "0");
}

TEST_F(TkLayer, BindingPassesEventFieldsAndLeavesOtherBindingsAlone) {
  tk.call("wm", "geometry", ".", "200x100+50+60");
  tk.call("wm", "deiconify", ".");
  tk::Window canvas(tk, "canvas", ".", "c", {"-width", 100, "-height", 50});
  canvas.pack();
  ASSERT_TRUE(
      gui_test::pump_until(tk, [&] { return tk.call("winfo", "viewable", canvas.path()) == "1"; }));
  // A plain Tcl script on the same widget and event. The binding below must be added beside it and
  // later remove nothing but its own part.
  tk.call("bind", canvas.path(), "<Button-3>", "set ::other 1");
  tk::Event got;
  int calls = 0;
  {
    tk::Binding binding(tk, canvas.path(), "<Button-3>", [&](const tk::Event& e) {
      got = e;
      ++calls;
    });
    tk.call("event", "generate", canvas.path(), "<Button-3>", "-x", 12, "-y", 34);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.x, 12);
    EXPECT_EQ(got.y, 34);
    EXPECT_EQ(got.widget, canvas.path());
    // Screen position is the widget's own plus the offset inside it: with the canvas at x 100, an
    // event at 12 must report 112.
    EXPECT_EQ(got.x_root, 12 + canvas.winfo_int("rootx"));
  }
  EXPECT_EQ(tk.call("bind", canvas.path(), "<Button-3>"), "set ::other 1");
  tk.call("event", "generate", canvas.path(), "<Button-3>", "-x", 1, "-y", 1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TkLayer, WindowIsDestroyedWithItsObject) {
  std::string path;
  {
    tk::Window top(tk, "toplevel", ".", "top", {"-background", "#111311"});
    path = top.path();
    top.wm({"title", "[set ::pwned 1] {"});
    EXPECT_EQ(top.wm({"title"}), "[set ::pwned 1] {");
    EXPECT_TRUE(top.exists());
  }
  EXPECT_EQ(tk.call("winfo", "exists", path), "0");
  EXPECT_EQ(tk.call("info", "exists", "::pwned"), "0");
}

TEST_F(TkLayer, MessageBoxShowsHostileTextAsItIsAndAnswers) {
  tk.call("wm", "deiconify", ".");
  const std::string title = "Sil {$x} [exit 4]";
  const std::string text = "Video \"silinsin\"? \\ $HOME [set ::pwned 1]";
  // Must exist before the question is asked, since ask_yes_no does not return until a button is
  // pressed.
  gui_test::MessageBoxAnswerer boxes(tk, ".yes");
  EXPECT_TRUE(tk::ask_yes_no(tk, ".", title, text));
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].title, title);
  EXPECT_EQ(boxes.seen()[0].text, text);
  EXPECT_EQ(tk.call("info", "exists", "::pwned"), "0");
}

TEST_F(TkLayer, FolderDialogGivesTheChosenFolderOrNothing) {
  tk.call("wm", "deiconify", ".");
  const std::filesystem::path start =
      std::filesystem::temp_directory_path() / ("ravik-folder-" + std::to_string(getpid()));
  std::filesystem::create_directories(start / "iç qovluq {x}");
  tk::Timers timers;
  std::string button = "cancel";
  // Tries again every 20 ms until the dialog is on screen. It runs in the event loop of the
  // blocking dialog call, so it has to be armed before each call, and it is a named std::function
  // so that it can pass itself to the timer.
  std::function<void()> press = [&] {
    const std::string dialog = ".__tk_choosedir";
    if (tk.call("winfo", "exists", dialog) != "1" || tk.call("winfo", "viewable", dialog) != "1") {
      timers.after(20, press);
      return;
    }
    tk.call(dialog + ".contents.f2." + button, "invoke");
  };
  timers.after(20, press);
  EXPECT_EQ(tk::choose_directory(tk, ".", start.string(), "Videolar hara yazılsın?"), "");

  // press captured button by reference, so the same function now presses the other button.
  button = "ok";
  timers.after(20, press);
  const std::filesystem::path inner = start / "iç qovluq {x}";
  EXPECT_EQ(tk::choose_directory(tk, ".", inner.string(), "Videolar hara yazılsın?"),
            inner.string());
  std::filesystem::remove_all(start);
}

TEST_F(TkLayer, PhotoHoldsTheGivenPixels) {
  // Two RGBA pixels, opaque red and half transparent blue; the blue must come back as 255 with
  // alpha 128, not darkened by its alpha.
  tk::Pixels pixels{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  std::string name;
  {
    tk::Photo photo(tk, pixels);
    name = photo.name();
    tk::Pixels back = tk::read_photo(tk, name);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.rgba, pixels.rgba);
  }
  // lsearch answers -1 when the name is not among Tk's images, so the picture was deleted with its
  // object.
  EXPECT_EQ(tk.call("lsearch", "-exact", tk.call("image", "names"), name), "-1");
}
