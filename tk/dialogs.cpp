#include "tk/dialogs.h"

#include <cmath>

#include "platform/system_dialogs.h"

namespace tq_ravik::tk {

namespace {

// How many of the dialogs below are open now, nested in each other's waits (window thread
// only).
int open_dialogs = 0;

// Counts a dialog as open while the call that shows it waits.
class OpenDialog {
 public:
  OpenDialog() { ++open_dialogs; }
  ~OpenDialog() { --open_dialogs; }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;
};

// Tk's own dialogs (X11) wait for one of these variables to be set; an empty answer is their
// cancel. Setting them while no such dialog waits changes nothing.
constexpr std::string_view END_TK_DIALOGS = R"tcl(
set ::tk::Priv(button) {}
set ::tk::Priv(selectFilePath) {}
)tcl";

std::string message_box(Interp& interp, const std::string& owner, const char* icon,
                        const char* type, const std::string& title, const std::string& text) {
  Words words{"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", text};
  if (!owner.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(owner);
  }
  OpenDialog open;
  return interp.call_words(words);
}

// Tk looks its dialog texts up in the namespace ::tk, most specific locale first: texts set
// for that locale win over the catalogue files Tk loaded for it.
constexpr std::string_view CATALOGUE = R"tcl(
namespace eval ::tk {
  set ravik_locale [lindex [::msgcat::mcpreferences] 0]
  foreach {english azerbaijani} {
    "&Yes" "&Bəli"
    "&No" "&Xeyr"
    "&OK" "&OK"
    "&Cancel" "&Ləğv et"
    "Yes" "Bəli"
    "No" "Xeyr"
    "OK" "OK"
    "Cancel" "Ləğv et"
    "&Open" "&Aç"
    "&Save" "&Yadda saxla"
    "Choose Directory" "Qovluq seçin"
    "&Directory:" "&Qovluq:"
    "&Selection:" "&Seçilən:"
    "Show &Hidden Directories" "&Gizli qovluqları göstər"
    "Show &Hidden Files and Directories" "&Gizli faylları və qovluqları göstər"
    "Directory \"%1\$s\" does not exist." "\"%1\$s\" qovluğu yoxdur."
    "Cannot change to the directory \"%1\$s\".\nPermission denied." "\"%1\$s\" qovluğuna keçmək olmur.\nİcazə yoxdur."
    "Invalid file name \"%1\$s\"." "Yanlış fayl adı: \"%1\$s\"."
  } {
    ::msgcat::mcset $ravik_locale $english $azerbaijani
  }
  unset ravik_locale english azerbaijani
}
)tcl";

// Tk's dialogs on X11 are built of themed (ttk) widgets, which the program uses nowhere
// else, and a few classic ones that read the option database.
constexpr std::string_view DARK_DIALOGS = R"tcl(
if {[tk windowingsystem] eq "x11"} {
  ttk::style theme use clam
  ttk::style configure . -background #151c18 -foreground #e9f0ec       -fieldbackground #1d2a23 -bordercolor #34433a -lightcolor #26322b -darkcolor #151c18       -troughcolor #0b0f0d -selectbackground #16a34a -selectforeground #ffffff       -insertcolor #e9f0ec -focuscolor #4ade80 -arrowcolor #e9f0ec
  ttk::style configure TButton -background #1d2a23 -padding {14 5} -anchor center
  ttk::style map TButton -background {pressed #34433a active #26322b disabled #151c18}       -foreground {disabled #b4c2ba} -bordercolor {focus #4ade80}
  ttk::style map TEntry -fieldbackground {readonly #151c18 disabled #151c18}
  ttk::style configure TMenubutton -background #1d2a23
  ttk::style map TMenubutton -background {active #26322b}
  ttk::style configure TScrollbar -background #26322b -troughcolor #0b0f0d -arrowcolor #e9f0ec
  ttk::style map TScrollbar -background {active #34433a}
  ttk::style configure TCheckbutton -indicatorbackground #1d2a23
  ttk::style map TCheckbutton -background {active #151c18}
  option add *Dialog*Background #151c18 userDefault
  option add *TkChooseDir.background #151c18 userDefault
  option add *TkChooseDir*Canvas.foreground #e9f0ec userDefault
  option add *TkChooseDir*Menu.background #1d2a23 userDefault
  option add *TkChooseDir*Menu.foreground #e9f0ec userDefault
  option add *TkChooseDir*Menu.activeBackground #34433a userDefault
  option add *TkChooseDir*Menu.activeForeground #e9f0ec userDefault
  # The folder list is a canvas made white on purpose; once the dialog shows, it turns dark
  # (its texts take the foreground above).
  bind TkChooseDir <Map> {
    foreach part [winfo children %W.contents.icons] {
      foreach inner [concat $part [winfo children $part]] {
        if {[winfo class $inner] eq "Canvas"} {$inner configure -background #1d2a23}
      }
    }
  }
}
)tcl";

}  // namespace

void prepare_dialogs(Interp& interp, double scale) {
  interp.eval_constant("package require msgcat");
  interp.eval_constant(CATALOGUE);
  interp.eval_constant(DARK_DIALOGS);
  // Tk's own fonts on X11 are fixed pixel sizes that nothing else scales with the display
  // (sizes in points follow Tk's scaling already and are left alone).
  if (interp.call("tk", "windowingsystem") != "x11" || scale == 1.0) return;
  for (const char* font :
       {"TkDefaultFont", "TkTextFont", "TkFixedFont", "TkMenuFont", "TkHeadingFont",
        "TkCaptionFont", "TkSmallCaptionFont", "TkIconFont", "TkTooltipFont"}) {
    const int size = interp.call_int({"font", "configure", font, "-size"});
    if (size < 0)
      interp.call("font", "configure", font, "-size", static_cast<int>(std::lround(size * scale)));
  }
}

void show_info(Interp& interp, const std::string& owner, const std::string& title,
               const std::string& text) {
  message_box(interp, owner, "info", "ok", title, text);
}

void show_warning(Interp& interp, const std::string& owner, const std::string& title,
                  const std::string& text) {
  message_box(interp, owner, "warning", "ok", title, text);
}

void show_error(Interp& interp, const std::string& owner, const std::string& title,
                const std::string& text) {
  message_box(interp, owner, "error", "ok", title, text);
}

bool ask_yes_no(Interp& interp, const std::string& owner, const std::string& title,
                const std::string& text) {
  return message_box(interp, owner, "question", "yesno", title, text) == "yes";
}

std::string choose_directory(Interp& interp, const std::string& owner,
                             const std::string& initial_dir, const std::string& title) {
  Words words{"tk_chooseDirectory", "-title", title};
  if (!initial_dir.empty()) {
    words.emplace_back("-initialdir");
    words.emplace_back(initial_dir);
  }
  if (!owner.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(owner);
  }
  OpenDialog open;
  return interp.call_words(words);
}

bool dialog_open() {
  return open_dialogs > 0;
}

void end_dialogs(Interp& interp) {
  if (open_dialogs == 0) return;
  interp.eval_constant(END_TK_DIALOGS);
  platform::end_system_dialogs();
}

}  // namespace tq_ravik::tk
