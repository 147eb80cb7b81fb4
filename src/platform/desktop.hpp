// The desktop around the program: native modal choosers and opening a path or
// an address with the system's default handler. The window shell installs the
// GTK implementation; tests install their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.hpp"

namespace platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Modal folder chooser, optionally starting in a folder; nothing when cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(
      const std::optional<std::filesystem::path>& start) = 0;
  // Modal chooser of one file with a named extension filter ("Project", "vxp").
  virtual std::optional<std::filesystem::path> pick_file(std::string_view filter_name,
                                                         std::string_view extension) = 0;
  // Opens an http(s) address, a "file:" URI of a file that exists, or else a
  // file path, with the system's default handler; on failure the error's
  // description.
  virtual Status open_default(std::string_view path_or_url) = 0;
};

// The "file:" URI of an absolute path, every byte that a URI may not hold
// percent-encoded; an error for any other path, a web address included.
Expected<std::string> file_uri(std::string_view path);

// The installed desktop; one that picks nothing and opens nothing before any is.
Desktop& desktop();
// Installs a desktop (not owned); nullptr goes back to the inert one.
void set_desktop(Desktop* desktop);

}  // namespace platform
