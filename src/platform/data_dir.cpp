/*
 * Resolves the per-user data folder. An absolute XDG_DATA_HOME wins; otherwise .local/share is
 * appended to a home folder taken from HOME or the password database. Empty or relative values are
 * ignored at each step.
 */
#include "platform/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
    return std::filesystem::path(pw->pw_dir);
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::filesystem::path> user_data_dir(std::string_view app_name) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / app_name;
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share" / app_name;
}

}  // namespace platform
