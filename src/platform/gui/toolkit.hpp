// The GTK toolkit itself: opening the display and running its main loop.
#pragma once

namespace platform::gui {

// Connects to the display; false when there is none. Takes GTK's own
// command-line options out of argc/argv.
bool open_display(int& argc, char**& argv);

// Runs the main loop until the process ends (Quit or closing the window).
void run_main_loop();

}  // namespace platform::gui
