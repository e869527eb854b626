// The error that operations the user started raise when they cannot complete, and the words
// every failure reaches the user in. A UserError's text is shown unchanged in a message box, so
// it is already in the user's language: the program's own words of what happened and what to
// do, then the system's code in brackets for support ("… (kod: WinError 5)").
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace ravik_core {

class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& text) : std::runtime_error(text) {}
};

// The program cannot write into the folder chosen for the videos.
inline constexpr std::string_view CANNOT_WRITE = "Qovluğa yazmaq olmur — başqa qovluq seçin.";
// The folder's path, or a name in it, is longer than the system takes (or holds a character it
// refuses): some file of a recording could not be made there.
inline constexpr std::string_view UNFIT_FOLDER =
    "Bu qovluğun adı ilə video hazırlamaq olmur — başqa qovluq seçin.";

// `words`, then `code` in brackets: "… (kod: Errno 13)"; the words alone when there is no code.
std::string with_code(std::string_view words, std::string_view code);

// The code of a failure as the system's texts carry it: "Errno 28", "WinError 5".
std::string code_of(const std::error_code& error);

// The code a system text begins with: "WinError 5" of "[WinError 5] Access is denied.: 'a.mp4'";
// empty text when it begins with none.
std::string code_in(std::string_view system_text);

// What the user is told when a file or folder of the program could not be written, from the
// system's description of the failure ("[Errno 28] No space left on device"): DISK_FULL when it
// says the disk is full, else CANNOT_WRITE; with its code.
std::string write_failure(std::string_view system_text);
// The same from the failure's code.
std::string write_failure(const std::error_code& error);

// What the user reads of any failure that ends an operation: a UserError's own text; a failure
// of the system (std::system_error, std::filesystem::filesystem_error, memory) in the program's
// words by its kind, with its code; anything else as an unexpected failure, its own text as the
// code.
std::string user_text(const std::exception& error);
// For a failure that is no std::exception at all.
std::string unknown_failure_text();

}  // namespace ravik_core
