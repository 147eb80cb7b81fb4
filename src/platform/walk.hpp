// A depth-first walk of a folder tree that follows no symbolic link.
//
//   platform::walk(root, [](const platform::WalkItem& item) {
//     if (item.kind == platform::WalkItem::File && !item.error) use(item.path, item.size);
//   });
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct WalkItem {
  enum Kind { Folder, File, Link, Other } kind;
  std::filesystem::path path;
  std::uintmax_t size = 0;            // of a file: its own size (lstat)
  std::optional<std::string> error;   // of a file: why its metadata could not be read
};

// The root itself first (followed if it is a link), then each entry in the order the folder listing gives
// them, descending into a folder right after it. Links are reported as links,
// never followed. Folders that cannot be opened are left out silently.
void walk(const std::filesystem::path& root, const std::function<void(const WalkItem&)>& visit);

}  // namespace platform
