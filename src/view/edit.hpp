// The project list at "/tab_edit": the project files of the project folder, newest
// first; a click opens one after the page's confirmation, the toolbar's Open opens
// a file picked anywhere at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/node.hpp"

namespace view::edit {

struct FileItem {
  std::string name;             // the file name without its last "." and extension
  std::filesystem::path path;   // the project folder joined with the file name
  bool operator==(const FileItem&) const = default;
};

ui::Node TabEdit();
ui::Node EditToolbar();

// True for a file name whose extension (after the last ".", none when the name
// begins with its only ".") is "vxp" in any case.
bool is_project_name(std::string_view file_name);

// Milliseconds since 1970 of the entry's birth time, else its modification time,
// else 0 (metadata followed through a symbolic link; a time before 1970 is 0).
unsigned __int128 sort_key(const std::filesystem::path& path);

// An item with its sort key while the list is built.
struct KeyedItem {
  unsigned __int128 key = 0;
  FileItem item;
};

// Largest key first; items of equal keys keep their order.
std::vector<FileItem> newest_first(std::vector<KeyedItem> items);

// The project files of folder, one level, newest first by sort_key; equal keys keep
// the directory's order. Empty when folder is empty or cannot be read.
std::vector<FileItem> list_projects(const std::string& folder);

}  // namespace view::edit
