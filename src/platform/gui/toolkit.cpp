#include "platform/gui/toolkit.hpp"

#include <gtk/gtk.h>

namespace platform::gui {

bool open_display(int& argc, char**& argv) { return gtk_init_check(&argc, &argv); }

void run_main_loop() { gtk_main(); }

}  // namespace platform::gui
