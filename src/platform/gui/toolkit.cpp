#include "platform/gui/toolkit.hpp"

#include <gtk/gtk.h>

#include <string>

#include "brisklet/settings.hpp"

namespace platform::gui {

bool open_display(int& argc, char**& argv) {
  // The window's class (X11) and app id (Wayland) name the desktop entry.
  g_set_prgname(std::string(brisklet::settings::APPLICATION_ID).c_str());
  return gtk_init_check(&argc, &argv);
}

void run_main_loop() { gtk_main(); }

}  // namespace platform::gui
