// The per-user local data directory of an application (XDG data home).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// $XDG_DATA_HOME/<app> when that is an absolute path, else <home>/.local/share/<app>;
// nothing when no home directory can be found.
std::optional<std::filesystem::path> user_data_dir(std::string_view app_name);

}  // namespace platform
