// The folder screen at "/tab_select_folder": a folder picked with the native chooser
// and the regular files in it. No control of the program leads here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ui/node.hpp"

ui::Node TabSelectFolder();

namespace root {

// The names of the regular files directly in folder, in the directory's order:
// folders, symbolic links (not followed), entries of unknown type and names that are
// not UTF-8 are left out; empty when the folder cannot be read.
std::vector<std::string> regular_file_names(const std::filesystem::path& folder);

}  // namespace root
