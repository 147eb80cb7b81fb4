// A depth-first walk of a folder tree that follows no symbolic link.
//
//   platform::walk(root, [](const platform::WalkItem& item) {
//     if (item.kind == platform::WalkItem::File && !item.error) use(item.path, item.size);
//   });
//
// The texts of an item are views into the walk's own buffer: copy what is kept
// beyond the visit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct WalkItem {
  enum Kind { Folder, File, Link, Other } kind;
  std::string_view path;              // the root, then "/" and the names below it
  std::string_view name;              // the last name of the path (of the root: the whole root)
  std::uintmax_t size = 0;            // of a file: its own size (lstat)
  std::optional<std::string> error;   // of a file: why its metadata could not be read
};

// The root itself first (followed if it is a link), then each entry in the order the folder listing gives
// them, descending into a folder right after it. Links are reported as links,
// never followed. Folders that cannot be opened are left out silently.
void walk(const std::filesystem::path& root, const std::function<void(const WalkItem&)>& visit);

}  // namespace platform
