/*
 * Sets the variables through which Tcl and Tk find their scripts; each folder test reports errors
 * without throwing, and a failed one leaves its variable untouched.
 */
#include "platform/startup.h"

#include <filesystem>
#include <system_error>

#include "platform/utf8_path.h"

namespace platform {

void use_bundled_tk_libraries(const std::string& program_dir) {
  const std::filesystem::path dir = to_path(program_dir);
  std::error_code ec;
  if (std::filesystem::is_directory(dir / "tcl", ec))
    set_env_var("TCL_LIBRARY", from_path(dir / "tcl"));
  if (std::filesystem::is_directory(dir / "tk", ec))
    set_env_var("TK_LIBRARY", from_path(dir / "tk"));
}

}  // namespace platform
