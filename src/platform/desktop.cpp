/*
 * Holds the process-wide Desktop pointer, which starts at a static do-nothing instance and returns
 * to it on nullptr, and converts paths to file URIs through GLib.
 */
#include "platform/desktop.hpp"

#include <glib.h>

namespace platform {

namespace {
class InertDesktop final : public Desktop {
 public:
  std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_file(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  Status open_default(std::string_view) override { return Error{"no desktop installed"}; }
};

InertDesktop g_inert;
Desktop* g_desktop = &g_inert;
}  // namespace

Desktop& desktop() { return *g_desktop; }
void set_desktop(Desktop* d) { g_desktop = d ? d : &g_inert; }

Expected<std::string> file_uri(std::string_view path) {
  // GLib takes a C string, so an embedded NUL would silently cut the path short; such a path is
  // refused beforehand.
  if (path.find('\0') != std::string_view::npos) return Error{"The pathname holds a NUL character"};
  GError* error = nullptr;
  char* uri = g_filename_to_uri(std::string(path).c_str(), nullptr, &error);
  if (!uri) {
    // The message is copied out before the GError is freed.
    Error failure{error->message};
    g_error_free(error);
    return failure;
  }
  std::string out(uri);
  g_free(uri);
  return out;
}

}  // namespace platform
