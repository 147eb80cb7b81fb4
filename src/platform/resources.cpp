/*
 * Resolves the resource folder once per process, preferring the installed folder next to the
 * executable when it holds file.key.
 */
#include "platform/resources.hpp"

#include <system_error>

#include "brisklet/settings.hpp"

namespace platform {

const std::filesystem::path& resource_dir() {
  // Initialized on the first call only, so every later call returns this same path without
  // touching the file system.
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      auto installed =
          (exe.parent_path() / std::string(brisklet::settings::INSTALLED_RESOURCE_DIR)).lexically_normal();
      if (std::filesystem::is_regular_file(installed / "file.key", ec)) return installed;
    }
    return std::filesystem::path(std::string(brisklet::settings::BUILD_RESOURCE_DIR));
  }();
  return dir;
}

}  // namespace platform
