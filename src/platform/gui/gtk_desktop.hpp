// The GTK desktop: modal choosers over the program's window and the system's
// default handlers through GIO.
#pragma once

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace platform::gui {

class GtkDesktop final : public Desktop {
 public:
  // parent: the window the choosers are modal to (may be null).
  explicit GtkDesktop(GtkWindow* parent) : parent_(parent) {}

  // Both choosers are untitled (an empty window name).
  std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>& start) override;
  std::optional<std::filesystem::path> pick_file(std::string_view filter_name, std::string_view extension) override;
  // An http(s) address goes to the default handler of its scheme as it is; anything
  // else is a file path, handed over as a file URI to the default application of its
  // type. The application is started directly, never through a shell.
  Status open_default(std::string_view path_or_url) override;

 private:
  GtkWindow* parent_;
};

}  // namespace platform::gui
