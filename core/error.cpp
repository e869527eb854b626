/*
 * Turns a failure, given as an exception, an error code or the system's own text, into words the
 * user can act on. user_text sorts an exception by its type and hands system errors to
 * system_failure_text, which picks the words by kind. The write_failure pair serves callers that
 * already know a write failed, so it chooses between two texts only. The functions keep no state.
 */
#include "core/error.h"

#include <new>

#include "core/ffmpeg_failure.h"
#include "platform/error_code.h"

namespace ravik_core {
namespace {

// Threads, memory, handles: the computer has run short of what any new work needs.
constexpr std::string_view NO_ROOM_TO_WORK =
    "Kompüterin yaddaşı və ya imkanları çatmadı — bir neçə proqramı bağlayıb yenidən yoxlayın.";
constexpr std::string_view UNEXPECTED =
    "Gözlənilməz xəta baş verdi — proqramı yenidən açıb bir daha yoxlayın.";

// Comparison with std::errc goes through the error's category, so a native system code matches too
// where the library maps it to that condition. The first value is what std::thread raises when it
// cannot start a thread.
bool no_room_to_work(const std::error_code& error) {
  return error == std::errc::resource_unavailable_try_again ||
         error == std::errc::not_enough_memory || error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system;
}

bool no_permission(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

std::string system_failure_text(const std::error_code& error) {
  const std::string code = code_of(error);
  // The message is searched as well as the code because a spent disk quota has no std::errc value
  // and shows only in its wording.
  if (says_disk_full(error.message()) || error == std::errc::no_space_on_device)
    return with_code(DISK_FULL, code);
  if (no_room_to_work(error)) return with_code(NO_ROOM_TO_WORK, code);
  if (no_permission(error)) return with_code(CANNOT_WRITE, code);
  return with_code(UNEXPECTED, code);
}

}  // namespace

std::string with_code(std::string_view words, std::string_view code) {
  std::string text(words);
  if (!code.empty()) text += " (kod: " + std::string(code) + ")";
  return text;
}

std::string code_of(const std::error_code& error) {
  if (error.category() == std::generic_category()) return "Errno " + std::to_string(error.value());
  if (error.category() == std::system_category()) return platform::system_code(error.value());
  // A failed stream, for example, gives "iostream 1".
  return std::string(error.category().name()) + " " + std::to_string(error.value());
}

std::string code_in(std::string_view system_text) {
  if (!system_text.starts_with('[')) return "";
  const std::size_t close = system_text.find(']');
  if (close == std::string_view::npos) return "";
  // In "[WinError 5] Access is denied." the bracket closes at index 11, so the 10 characters from
  // index 1 are taken.
  return std::string(system_text.substr(1, close - 1));
}

std::string write_failure(std::string_view system_text) {
  return with_code(says_disk_full(system_text) ? DISK_FULL : CANNOT_WRITE, code_in(system_text));
}

std::string write_failure(const std::error_code& error) {
  const bool full = error == std::errc::no_space_on_device || says_disk_full(error.message());
  return with_code(full ? DISK_FULL : CANNOT_WRITE, code_of(error));
}

std::string user_text(const std::exception& error) {
  if (dynamic_cast<const UserError*>(&error)) return error.what();
  // Covers filesystem_error and stream failures too, since both derive from system_error.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error))
    return system_failure_text(system->code());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return with_code(NO_ROOM_TO_WORK, error.what());
  return with_code(UNEXPECTED, error.what());
}

std::string unknown_failure_text() {
  return std::string(UNEXPECTED);
}

}  // namespace ravik_core
