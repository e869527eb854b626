// The result dialog on a real Tk in the virtual desktop, with real videos, the real ffmpeg
// and the real X clipboard read back by another program; the support chat's greeting and
// address as pure rules.
#include "app/result_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/clipboard.h"
#include "app/message_queue.h"
#include "app/whatsapp.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/runner.h"
#include "core/text.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/main_window_support.h"
#include "tests/support/media.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_process.h"

using namespace tq_ravik;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The message line starts with these words once the small copy is made. Tests wait for this prefix
// because the file name and size that follow differ from test to test; a failed run begins with
// other words, so waiting for this one would run into its time limit.
const std::string HAND_OFFS = "Hazırdır: ";

// The four cases cover each mix of given and empty. The shop goes in front of the sentence with a
// dash, the application goes in brackets before the full stop, and an empty value takes its dash
// or brackets away with it. The space at the end stays in all four, so that typing can go on after
// the greeting.
TEST(WhatsAppGreeting, ShopAndApplicationAreAddedOnlyWhenGiven) {
  struct Case {
    std::string shop, app_info, greeting;
  };
  const std::vector<Case> cases = {
      {"", "", "Salam! problemin videosunu göndərirəm. "},
      {"Bakı Market", "", "Salam! Bakı Market — problemin videosunu göndərirəm. "},
      {"", "Kassa 2.1", "Salam! problemin videosunu göndərirəm (Kassa 2.1). "},
      {"A", "B", "Salam! A — problemin videosunu göndərirəm (B). "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whatsapp_greeting(c.shop, c.app_info), c.greeting) << c.shop << "|" << c.app_info;
}

TEST(WhatsAppUrl, GreetingIsPercentEncodedAsUtf8) {
  struct Case {
    std::string shop, app_info, url;
  };
  const std::string base = "https://wa.me/994501234567?text=";
  // Letters outside ASCII become one escape per UTF-8 byte, so "ö" gives %C3%B6 and "ə" gives
  // %C9%99. The third case holds characters with a meaning in a URL: a bare & or # would cut the
  // greeting short, so they are escaped, while the slash stays as it is.
  const std::vector<Case> cases = {
      {"", "", "Salam%21%20problemin%20videosunu%20g%C3%B6nd%C9%99rir%C9%99m.%20"},
      {"Şöbə 1", "",
       "Salam%21%20%C5%9E%C3%B6b%C9%99%201%20%E2%80%94%20problemin%20videosunu%20g%C3%B6nd%C9%"
       "99rir%"
       "C9%99m.%20"},
      {"", "Kassa/2 &x=1?#",
       "Salam%21%20problemin%20videosunu%20g%C3%B6nd%C9%99rir%C9%99m%20%28Kassa/"
       "2%20%26x%3D1%3F%23%29.%20"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whatsapp_url("wa.me", "994501234567", whatsapp_greeting(c.shop, c.app_info)),
              base + c.url);
  }
}

// Both values go straight into the address as host, slash, number. A slash inside the host or a
// plus sign or space in the number would change which chat the address names, so the build
// settings are checked here.
TEST(WhatsAppUrl, BuildSettingsAreDigitsAndAHost) {
  ASSERT_FALSE(VENDOR_WA.empty());
  for (char c : VENDOR_WA) EXPECT_TRUE(c >= '0' && c <= '9') << VENDOR_WA;
  EXPECT_FALSE(WA_HOST.empty());
  EXPECT_EQ(WA_HOST.find('/'), std::string_view::npos);
}

// What another program gets when it asks the X clipboard for `type`, while this thread keeps
// Tk's event loop running so that Tk can answer.
std::string clipboard_as(tk::Interp& tk, const std::string& type) {
  // Set by the reader thread and polled by this one, hence atomic. The plain string beside it
  // needs no lock because it is read after the join.
  std::atomic<bool> done = false;
  std::string out;
  // The program asking for the clipboard gets its answer from Tk in this very process. Running it
  // on this thread would block the event loop, and the request would wait until its 20 seconds
  // were over. The type is put between single quotes for the shell, so it must not contain one.
  std::thread reader([&] {
    out = ravik_test::shell_output("timeout 20 xclip -o -selection clipboard -t '" + type +
                                   "' 2>/dev/null");
    done = true;
  });
  // The limit is longer than the reader's own 20 seconds, so the reader has normally ended before
  // the join. A request that fails or times out shows up as an empty or incomplete result, not as
  // an error here.
  gui_test::pump_until(
      tk, [&] { return done.load(); }, 30s);
  reader.join();
  return out;
}

// Each test gets a main window, a queue and a set of recording callbacks. A dialog's worker puts
// its reply on the queue, and the timer in the fixture runs it on the test's thread, so the
// outcome of a compression appears only while the test pumps the event loop.
class ResultDialogTest : public ::testing::Test {
 protected:
  // The scale is fixed at 1.0 because tests compare pixel values, such as a button height of 42
  // and a message width of at most 440. The last call runs the queue once and starts the repeating
  // timer.
  ResultDialogTest() : root_({.scale = 1.0}) {
    root_.set_geometry_px(300, 200, 100, 80);
    root_.interp().update();
    answer_replies();
  }
  // Errors collected during a test are checked after its body, so a test fails here even when its
  // own expectations held.
  void TearDown() override { errors_.expect_none(); }

  // The main window's part: every 100 ms the replies of the dialogs' workers run on this
  // thread.
  void answer_replies() {
    // Empties the queue on each tick instead of taking one message. A message of another kind
    // fails the test, and since the assertion returns at once, the timer is not set again and
    // later replies stay unanswered.
    while (std::optional<QueueMessage> message = queue_->get_nowait()) {
      const auto* reply = std::get_if<message::Reply>(&*message);
      ASSERT_NE(reply, nullptr);
      if (reply->run) reply->run();
    }
    // The timer fires once, so each round has to set the next. It is set after the loop, so a
    // reply that pumps the event loop itself does not start a second round inside the first.
    replies_.after(100, [this] { answer_replies(); });
  }

  tk::Interp& tk() { return root_.interp(); }

  // The callbacks write into one shared list instead of opening anything, so tests can check which
  // of them ran and also in which order.
  ResultDialogLinks links(bool support = false) {
    ResultDialogLinks l;
    l.support = support;
    l.shop = "Bakı Market";
    l.app_info = "Kassa 2.1";
    l.recent_refresh = [this] { calls_.push_back("recent"); };
    l.open_path = [this](const std::string& p) { calls_.push_back("open " + p); };
    l.show_in_folder = [this](const std::string& p) { calls_.push_back("folder " + p); };
    l.open_url = [this](const std::string& u) {
      calls_.push_back("url " + u);
      // Read at the moment the chat would open, not at the end of the test: this is how a test can
      // tell that the clipboard was filled before the browser was called.
      clipboard_at_url_ = clipboard_as(tk(), "text/uri-list");
    };
    l.queue = queue_;
    return l;
  }

  ResultDialog& open(const std::string& video, const std::vector<std::string>& warnings = {},
                     bool support = false) {
    // The main window owns the dialog, and closing it destroys the object behind the returned
    // reference. Tests that close a dialog therefore copy its path first and use the copy
    // afterwards.
    auto& dialog = root_.emplace<ResultDialog>(links(support), video, warnings);
    EXPECT_TRUE(gui_test::pump_until(
        tk(), [&] { return tk().call("winfo", "viewable", dialog.path()) == "1"; }));
    return dialog;
  }

  // A real, tiny video, since the dialog reads its length and the compression has to decode it.
  // Longer durations are passed where a test needs the compression to last a little.
  std::string video(const std::string& name = "Ekran_2025-01-02_10-11-12.mp4", double seconds = 2) {
    std::string path = dir_.file(name);
    ravik_test::make_video(path, 64, 48, seconds);
    return path;
  }

  // The texts of the dialog's labels, top to bottom.
  static std::vector<std::string> labels(const ui::Widget& w) {
    std::vector<std::string> out;
    // Visits each widget before its children, in the order they were added. For this dialog that
    // gives heading, file name, details, one label per shown warning and last the message line,
    // which is there even when empty; tests index the result by these places.
    std::function<void(const ui::Widget&)> walk = [&](const ui::Widget& x) {
      for (const auto& c : x.children()) {
        if (auto* l = dynamic_cast<const ui::Label*>(c.get())) out.push_back(l->text());
        walk(*c);
      }
    };
    walk(w);
    return out;
  }

  // Gives false when the text has not come after 120 seconds, a limit meant for a real ffmpeg run.
  // The line may already hold an older message with the same start, in which case this returns
  // without waiting for a new one.
  bool wait_for_message(ResultDialog& dialog, const std::string& start) {
    return gui_test::pump_until(
        tk(), [&] { return dialog.message_line().text().starts_with(start); }, 120s);
  }

  ravik_test::TempFolder dir_;
  ui::Root root_;
  gui_test::CallbackErrors errors_;
  std::vector<std::string> calls_;
  std::string clipboard_at_url_;
  std::shared_ptr<MessageQueue> queue_ = std::make_shared<MessageQueue>();
  // Declared last and so destroyed first: the timer's callback uses the queue and the window,
  // which must outlive it.
  tk::Timers replies_;
};

std::string file_url(const std::string& path) {
  return "file://" + path;  // the test folders hold no character that needs encoding
}

TEST_F(ResultDialogTest, ShowsNameLengthSizeAndNoWarningLine) {
  std::string path = video("Ekran_2025-01-02_10-11-12.mp4", 3);
  ResultDialog& dialog = open(path);
  EXPECT_EQ(dialog.title(), "Video hazırdır");
  EXPECT_EQ(tk().call("wm", "transient", dialog.path()), ".");
  EXPECT_EQ(tk().call("wm", "resizable", dialog.path()), "0 0");
  std::string details =
      ravik_core::fmt_time(ravik_core::probe_duration(ravik_core::ffmpeg_path(), path)) + "  ·  " +
      ravik_core::human_size(fs::file_size(path));
  // The expected line is built with the same functions the dialog may use, so a fixed value for
  // the 3 second video guards against both sides being wrong in the same way.
  EXPECT_EQ(details.substr(0, 5), "00:03");
  EXPECT_EQ(labels(dialog), (std::vector<std::string>{
                                "Video hazırdır", "Ekran_2025-01-02_10-11-12.mp4", details, ""}));
  EXPECT_EQ(dialog.message_line().text(), "");
}

// Finishing knows the length it built: the dialog shows that one and asks ffmpeg nothing.
TEST_F(ResultDialogTest, AKnownLengthIsShownAsGiven) {
  std::string path = video("Ekran_2025-01-02_10-11-12.mp4", 2);
  // The given length differs on purpose from the 2 seconds of the file: 65.4 seconds reads
  // "01:05", whereas a length taken from the file would read "00:02".
  auto& dialog = root_.emplace<ResultDialog>(links(), path, std::vector<std::string>{}, 65.4);
  ASSERT_TRUE(gui_test::pump_until(
      tk(), [&] { return tk().call("winfo", "viewable", dialog.path()) == "1"; }));
  EXPECT_EQ(labels(dialog).at(2),
            ravik_core::fmt_time(65.4) + "  ·  " + ravik_core::human_size(fs::file_size(path)));
  EXPECT_EQ(labels(dialog).at(2).substr(0, 5), "01:05");
}

TEST_F(ResultDialogTest, OnlyTheFirstTwoWarningsCutTo140Characters) {
  std::string long_warning;
  // Alternates a one-byte and a two-byte letter, so a cut counted in bytes gives a different
  // result from one counted in characters. 140 characters are 70 pairs of 3 bytes, that is 210
  // bytes.
  for (int i = 0; i < 300; ++i) long_warning += (i % 2 ? "ə" : "x");
  ResultDialog& dialog = open(video(), {long_warning, "ikinci", "üçüncü"});
  std::vector<std::string> texts = labels(dialog);
  // Heading, name, details, two warnings and the message line make six; a label for the third
  // warning would make it seven.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[3], "⚠ " + std::string(long_warning).substr(0, 70 * 3));  // 70 × "xə"
  EXPECT_EQ(texts[4], "⚠ ikinci");
  EXPECT_EQ(texts[5], "");
}

TEST_F(ResultDialogTest, WithoutFfmpegTheLengthReadsZero) {
  std::string path = video();
  fs::create_directories(dir_.path() / "empty-path");
  ravik_test::ScopedEnv no_path("PATH", (dir_.path() / "empty-path").string());
  // Without this check the test could pass the wrong way round: if ffmpeg were still found, the
  // dialog would show the real length and the failure would point at the dialog.
  ASSERT_EQ(ravik_core::ffmpeg_path(), "");
  ResultDialog& dialog = open(path);
  EXPECT_EQ(labels(dialog).at(2), "00:00  ·  " + ravik_core::human_size(fs::file_size(path)));
}

// Each message the dialog can show wraps inside the card: the dialog and its buttons keep
// their width, so nothing jumps when the message changes.
TEST_F(ResultDialogTest, WidthStaysWhenTheMessageChanges) {
  ResultDialog& dialog =
      open(video("Ekran_2025-01-02_10-11-12_uzun_bir_ad_ile_yazilmis_video.mp4"));
  // The dialog's width first, then one entry per button. Tk works out a new layout when it is
  // idle, so without the update the old widths would be read and a jump would go unnoticed.
  auto widths = [&] {
    tk().update();
    std::vector<int> out = {tk().call_int({"winfo", "width", dialog.path()})};
    for (ui::Button* b : main_window_test::find_all<ui::Button>(dialog)) out.push_back(b->width());
    return out;
  };
  const std::vector<int> quiet = widths();
  // One word of 200 letters without a space, as long as the longest failure text the dialog shows.
  // It has no place to wrap between words, which makes it the hardest case for the fixed width.
  const std::string failure(200, 'e');
  for (const std::string& text :
       {std::string("WhatsApp üçün kiçildilir…"),
        std::string("Kopyalandı — WhatsApp, Telegram və ya qovluqda Ctrl+V basın."),
        std::string("Kopyalanmadı — \"Qovluqda göstər\" ilə faylı özünüz götürün."),
        std::string("Hazırdır: Ekran_2025-01-02_10-11-12_uzun_bir_ad_ile_yazilmis_video_kicik.mp4 "
                    "(1.2 MB). Kopyalandı — WhatsApp-da söhbəti açıb Ctrl+V basın."),
        failure}) {
    dialog.message_line().set_text(text);
    EXPECT_EQ(widths(), quiet) << text;
    EXPECT_LE(tk().call_int({"winfo", "reqwidth", dialog.message_line().path()}), 440) << text;
  }
}

TEST_F(ResultDialogTest, ButtonGridTwoEqualColumnsDeleteAcrossTheLastRow) {
  ResultDialog& dialog = open(video());
  struct Cell {
    std::string text;
    int row, column, columnspan;
    std::string color;
  };
  // The order is that of the dialog's button list, which the other tests index by number: 0 opens,
  // 1 shows the folder, 2 makes the copy for WhatsApp, 3 copies, 4 deletes. Moving a button means
  // changing those numbers too.
  const std::vector<Cell> cells = {{"  Aç", 0, 0, 1, "#15803d"},
                                   {"  Qovluqda göstər", 0, 1, 1, "#1d2a23"},
                                   {"  WhatsApp üçün", 1, 0, 1, "#1d2a23"},
                                   {"  Kopyala", 1, 1, 1, "#1d2a23"},
                                   {"  Sil", 2, 0, 2, "#3b1414"}};
  ASSERT_EQ(dialog.buttons().size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    ui::Button& b = *dialog.buttons()[i];
    EXPECT_EQ(b.text(), cells[i].text);
    EXPECT_EQ(b.shown_color(), cells[i].color) << cells[i].text;
    // Tk answers with one flat list of names and values in turn, so the lookup below goes through
    // it in steps of two. A missing name gives an empty string and fails the comparison.
    auto info = tk::split_list(tk().call("grid", "info", b.path()));
    auto value = [&](const std::string& key) {
      for (std::size_t k = 0; k + 1 < info.size(); k += 2)
        if (info[k] == key) return info[k + 1];
      return std::string();
    };
    EXPECT_EQ(value("-row"), std::to_string(cells[i].row)) << cells[i].text;
    EXPECT_EQ(value("-column"), std::to_string(cells[i].column)) << cells[i].text;
    EXPECT_EQ(value("-columnspan"), std::to_string(cells[i].columnspan)) << cells[i].text;
    EXPECT_EQ(value("-sticky"), "ew");
  }
  EXPECT_EQ(dialog.buttons()[0]->width(), dialog.buttons()[1]->width());
  // "Sil" spans both columns: its left edge is that of "WhatsApp üçün", its right that of
  // "Kopyala".
  tk().update();
  auto left = [&](std::size_t i) {
    return tk().call_int({"winfo", "rootx", dialog.buttons()[i]->path()});
  };
  auto right = [&](std::size_t i) { return left(i) + dialog.buttons()[i]->width(); };
  EXPECT_EQ(left(4), left(2));
  EXPECT_EQ(right(4), right(3));
  EXPECT_EQ(dialog.buttons()[1]->req_height(), 42);
}

TEST_F(ResultDialogTest, PlacedBesideTheMainWindowsContentArea) {
  ResultDialog& dialog = open(video());
  int x = root_.root_x() + 30, y = root_.root_y() + 60;
  // The position settles only after the window manager has handled the window, so it is polled.
  // The window's own left edge may lie further right than the requested x, by the width of a
  // frame, hence the comparison with "at least".
  EXPECT_TRUE(gui_test::pump_until(tk(), [&] {
    return dialog.root_x() >= x &&
           tk().call("wm", "geometry", dialog.path())
               .ends_with("+" + std::to_string(x) + "+" + std::to_string(y));
  })) << tk().call("wm", "geometry", dialog.path());
}

TEST_F(ResultDialogTest, OpenAndFolderButtonsHandTheVideoOver) {
  std::string path = video();
  ResultDialog& dialog = open(path);
  dialog.buttons()[0]->invoke();
  dialog.buttons()[1]->invoke();
  EXPECT_EQ(calls_, (std::vector<std::string>{"open " + path, "folder " + path}));
}

TEST_F(ResultDialogTest, CopyPutsTheFileOnTheClipboardForOtherPrograms) {
  std::string path = video();
  ResultDialog& dialog = open(path);
  dialog.buttons()[3]->invoke();
  EXPECT_EQ(dialog.message_line().text(),
            "Kopyalandı — WhatsApp, Telegram və ya qovluqda Ctrl+V basın.");
  EXPECT_EQ(tk().call(dialog.message_line().path(), "cget", "-foreground"), "#4ade80");
  // The two formats differ at the end: the URI list closes its line with a carriage return and
  // line feed, while the file manager's format starts with the word "copy" and has no line end
  // after the address.
  EXPECT_EQ(clipboard_as(tk(), "text/uri-list"), file_url(path) + "\r\n");
  EXPECT_EQ(clipboard_as(tk(), "x-special/gnome-copied-files"), "copy\n" + file_url(path));
  std::string targets = clipboard_as(tk(), "TARGETS");
  EXPECT_NE(targets.find("text/uri-list"), std::string::npos) << targets;
  EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << "the file only, not its name";
  // Another file given to the step replaces the first.
  dialog.copy(dir_.file("başqa fayl.mp4"));
  // The file was not created: the step takes the path as given. "ş" becomes the two bytes %C5%9F
  // and the space %20.
  EXPECT_EQ(clipboard_as(tk(), "text/uri-list"),
            "file://" + dir_.path().string() + "/ba%C5%9Fqa%20fayl.mp4\r\n");
}

TEST_F(ResultDialogTest, DeleteAnsweredNoKeepsEverything) {
  std::string path = video();
  ravik_test::write_file(ravik_core::small_copy_path(path), "small");
  ResultDialog& dialog = open(path);
  std::string win = dialog.path();
  // Has to be in place before the button is pressed, because the press returns only after the
  // question has been answered.
  gui_test::MessageBoxAnswerer answer(tk(), ".no", win);
  dialog.buttons()[4]->invoke();
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].title, "Sil");
  EXPECT_EQ(answer.seen()[0].text, "Video silinsin?");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(ravik_core::small_copy_path(path)));
  EXPECT_TRUE(tk().window_exists(win));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ResultDialogTest, DeleteRemovesVideoAndSmallCopyRefreshesAndCloses) {
  // The second round has no small copy: its absence must not count as an error. The single box
  // seen in each round shows that no error box followed the question.
  for (bool with_small : {true, false}) {
    std::string path = video(with_small ? "a.mp4" : "b.mp4");
    if (with_small) ravik_test::write_file(ravik_core::small_copy_path(path), "small");
    ResultDialog& dialog = open(path);
    std::string win = dialog.path();
    gui_test::MessageBoxAnswerer answer(tk(), ".yes", win);
    dialog.buttons()[4]->invoke();
    EXPECT_EQ(answer.seen().size(), 1u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(ravik_core::small_copy_path(path)));
    EXPECT_FALSE(tk().window_exists(win));
    EXPECT_EQ(calls_, std::vector<std::string>{"recent"});
    // The list is shared by both rounds; left filled, the second comparison would see two entries.
    calls_.clear();
  }
}

TEST_F(ResultDialogTest, DeleteOfAVanishedVideoShowsTheSystemsTextAndStays) {
  std::string path = video();
  ResultDialog& dialog = open(path);
  // Removed after the dialog has opened, as if another program had deleted the video in the
  // meantime.
  fs::remove(path);
  std::string win = dialog.path();
  // The error box comes after the question; having no "yes", it is answered "ok".
  gui_test::MessageBoxAnswerer answers(tk(), ".yes", win);
  dialog.buttons()[4]->invoke();
  ASSERT_EQ(answers.seen().size(), 2u);
  EXPECT_EQ(answers.seen()[0].text, "Video silinsin?");
  EXPECT_EQ(answers.seen()[1].title, "Sil");
  EXPECT_EQ(answers.seen()[1].text, "[Errno 2] No such file or directory: '" + path + "'");
  EXPECT_EQ(answers.seen()[1].icon, "::tk::icons::error");
  EXPECT_TRUE(tk().window_exists(win));
  EXPECT_TRUE(calls_.empty()) << "the recent list is not rebuilt";
}

TEST_F(ResultDialogTest, WhatsAppInNormalModeMakesTheSmallCopyAndPutsItOnTheClipboard) {
  std::string path = video("Ekran_1.mp4");
  // Plain text in the place of the small copy. It has no picture size, so the check for a width
  // above zero further down can only succeed once it has been replaced by a video.
  ravik_test::write_file(ravik_core::small_copy_path(path), "an older small copy");
  ResultDialog& dialog = open(path);
  // Support mode starts the compression without a press; the pause gives such a start time to show
  // itself before the button is used.
  gui_test::pump_for(tk(), 600ms);
  EXPECT_EQ(dialog.message_line().text(), "") << "normal mode: only the button starts it";
  dialog.buttons()[2]->invoke();
  EXPECT_EQ(dialog.message_line().text(), "WhatsApp üçün kiçildilir…");
  EXPECT_EQ(tk().call(dialog.message_line().path(), "cget", "-foreground"), "#8da096");
  ASSERT_TRUE(wait_for_message(dialog, HAND_OFFS)) << dialog.message_line().text();
  std::string small = ravik_core::small_copy_path(path);
  EXPECT_EQ(dialog.message_line().text(),
            "Hazırdır: Ekran_1_kicik.mp4 (" + ravik_core::human_size(fs::file_size(small)) +
                "). Kopyalandı — WhatsApp-da söhbəti açıb Ctrl+V basın.");
  EXPECT_EQ(tk().call(dialog.message_line().path(), "cget", "-foreground"), "#4ade80");
  EXPECT_GT(ravik_test::video_size(small).first, 0) << "overwritten with a real video";
  EXPECT_EQ(clipboard_as(tk(), "text/uri-list"), file_url(small) + "\r\n");
  EXPECT_TRUE(calls_.empty()) << "no browser and no folder window in normal mode";
}

TEST_F(ResultDialogTest, SupportModeStartsByItselfThenOpensTheChatThenTheFolder) {
  std::string path = video("Problem_1.mp4");
  ResultDialog& dialog = open(path, {}, true);
  EXPECT_TRUE(gui_test::pump_until(
      tk(), [&] { return dialog.message_line().text() == "WhatsApp üçün kiçildilir…"; }, 5s));
  ASSERT_TRUE(wait_for_message(dialog, HAND_OFFS)) << dialog.message_line().text();
  std::string small = ravik_core::small_copy_path(path);
  const std::string url =
      "https://" + std::string(WA_HOST) + "/" + std::string(VENDOR_WA) +
      "?text=Salam%21%20Bak%C4%B1%20Market%20%E2%80%94%20problemin%20videosunu%20g%C3%B6nd%C9%"
      "99rir%C9%99m%20%28Kassa%202.1%29.%20";
  // The list is compared as a whole, so the order counts: first the chat, then the folder window
  // with the small copy, not with the original video.
  EXPECT_EQ(calls_, (std::vector<std::string>{"url " + url, "folder " + small}));
  EXPECT_EQ(clipboard_at_url_, file_url(small) + "\r\n") << "the clipboard is filled first";
}

TEST_F(ResultDialogTest, ASecondPressWhileCompressingStartsNoSecondRun) {
  // Four seconds of video keep the run going a little longer, so that the two presses come while
  // it is still at work.
  std::string path = video("Problem_2.mp4", 4);
  ResultDialog& dialog = open(path, {}, true);
  ASSERT_TRUE(gui_test::pump_until(
      tk(), [&] { return dialog.compressing(); }, 5s));
  dialog.buttons()[2]->invoke();
  dialog.buttons()[2]->invoke();
  ASSERT_TRUE(wait_for_message(dialog, HAND_OFFS));
  // Leaves time for the result of a wrongly started second run to arrive; each run in support mode
  // adds two calls, so it would show as a count above 2.
  gui_test::pump_for(tk(), 1500ms);
  EXPECT_EQ(calls_.size(), 2u) << "one chat and one folder window";
  EXPECT_FALSE(dialog.compressing());
  // Once the run has ended, the button starts a new one.
  dialog.buttons()[2]->invoke();
  EXPECT_TRUE(dialog.compressing());
  ASSERT_TRUE(wait_for_message(dialog, HAND_OFFS));
  EXPECT_EQ(calls_.size(), 4u);
}

TEST_F(ResultDialogTest, FailedCompressionShowsTheFirst200CharactersInAmber) {
  // A long name makes ffmpeg's complaint, which names the file, longer than 200 characters.
  std::string path = dir_.file("Ekran_" + std::string(150, 'q') + ".mp4");
  // The content is no video at all, so ffmpeg refuses it and the failure path is taken.
  ravik_test::write_file(path, std::string(5000, 'x'));
  ResultDialog& dialog = open(path);
  dialog.buttons()[2]->invoke();
  ASSERT_TRUE(wait_for_message(dialog, "Kiçiltmək alınmadı: ")) << dialog.message_line().text();
  std::string text = dialog.message_line().text();
  std::string expected;
  try {
    // Runs the same compression directly to get the full error text for the comparison. If it did
    // not throw, the text would stay empty and the length check below would stop the test.
    ravik_core::compress(path);
  } catch (const std::exception& e) {
    expected = e.what();
  }
  ASSERT_GT(ravik_core::char_count(expected), 200u);
  // ffmpeg names its own memory addresses, which differ from run to run.
  const std::regex address("0x[0-9a-f]+");
  EXPECT_EQ(std::regex_replace(text, address, "0x"),
            std::regex_replace(ravik_core::first_chars(expected, 200), address, "0x"));
  // The limit counts the whole message, including its opening words, and counts characters, not
  // bytes.
  EXPECT_EQ(ravik_core::char_count(text), 200u);
  EXPECT_EQ(tk().call(dialog.message_line().path(), "cget", "-foreground"), "#f59e0b");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ResultDialogTest, ClosingWhileCompressingLeavesTheSmallCopyAndNothingElse) {
  std::string path = video("Problem_3.mp4", 4);
  ResultDialog& dialog = open(path, {}, true);
  ASSERT_TRUE(gui_test::pump_until(
      tk(), [&] { return dialog.compressing(); }, 5s));
  std::string win = dialog.path();
  tk().call("destroy", win);  // what the close button does
  std::string small = ravik_core::small_copy_path(path);
  // The file can exist while ffmpeg is still writing it, so a readable picture size is awaited as
  // well.
  EXPECT_TRUE(gui_test::pump_until(
      tk(), [&] { return fs::exists(small) && ravik_test::video_size(small).first > 0; }, 120s));
  // Ten rounds of the reply timer, so that the worker's reply is handled while its dialog no
  // longer exists.
  gui_test::pump_for(tk(), 1000ms);
  EXPECT_TRUE(calls_.empty()) << "no chat opens for a closed dialog";
  EXPECT_TRUE(root_.children().empty());
}

TEST_F(ResultDialogTest, TwoDialogsEachActOnTheirOwnFile) {
  std::string a = video("a.mp4"), b = video("b.mp4");
  // Both dialogs stay open under the same main window, and the first is used after the second was
  // made, so a path shared between them would show as the wrong file.
  ResultDialog& first = open(a);
  ResultDialog& second = open(b);
  first.buttons()[0]->invoke();
  second.buttons()[0]->invoke();
  EXPECT_EQ(calls_, (std::vector<std::string>{"open " + a, "open " + b}));
}

}  // namespace
