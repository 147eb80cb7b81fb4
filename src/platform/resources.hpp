// Where the program's installed resources are: the web libraries, the screen
// images (assets/) and the file key.
#pragma once

#include <filesystem>

namespace platform {

// <executable dir>/../share/brisklet when that exists (an installed program),
// otherwise the resource folder of the build tree.
const std::filesystem::path& resource_dir();

}  // namespace platform
