/*
 * Shows Tk's standard dialogs by building each command as a list of words and running it in the
 * interpreter. The message functions share one helper that returns Tk's answer, which matters only
 * for the yes/no question; a call returns once the user has closed the dialog.
 */
#include "app/tk/dialogs.h"

namespace tq_ravik::tk {

namespace {

std::string message_box(Interp& interp, const std::string& owner, const char* icon,
                        const char* type, const std::string& title, const std::string& text) {
  Words words{"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", text};
  // Tk rejects an empty window path, so without an owner the option is left out and the main
  // window is the parent.
  if (!owner.empty()) {
    words.emplace_back("-parent");
    words.emplace_back(owner);
  }
  return interp.call_words(words);
}

}  // namespace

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
  // Tk answers with empty text when the user cancels, so callers must test for that before storing
  // the folder.
  return interp.call_words(words);
}

}  // namespace tq_ravik::tk
