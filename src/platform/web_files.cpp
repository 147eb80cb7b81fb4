/*
 * Builds the page's file locations from the resource folder and their page addresses from the page
 * origin, and reads library files by their relative names.
 */
#include "platform/web_files.hpp"

#include "platform/files.hpp"
#include "platform/resources.hpp"

namespace platform::web {

std::filesystem::path library_dir() { return resource_dir() / "web"; }
std::filesystem::path assets_dir() { return resource_dir() / "assets"; }

std::string library_url(std::string_view relative) {
  return std::string(PAGE_ORIGIN) + "/web/" + std::string(relative);
}

std::string asset_url(std::string_view name) {
  return std::string(PAGE_ORIGIN) + "/assets/" + std::string(name);
}

std::optional<std::string> read_library(std::string_view relative) {
  FileContent file = read_file(library_dir() / relative);
  // Any failure read_file reports yields nothing, so callers never get partial bytes.
  if (file.failure) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace platform::web
