// The GTK desktop: modal choosers over the program's window and the system's
// default handlers.
#pragma once

#include <gtk/gtk.h>

#include "platform/desktop.hpp"

namespace platform::gui {

class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(GtkWindow* parent) : parent_(parent) {}

  std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>& start) override;
  std::optional<std::filesystem::path> pick_file(std::string_view filter_name, std::string_view extension) override;
  bool open_default(std::string_view path_or_url) override;

 private:
  GtkWindow* parent_;
};

}  // namespace platform::gui
