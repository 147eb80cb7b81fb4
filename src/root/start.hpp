// The program's start, in order: the window icon, the menu bar, the per-user data
// directory, the default project, the start-up properties, then the window with
// the root component and its main loop. A failure ends the process with its
// message on standard error and status 1; Quit ends it with status 0 (asking
// first while marks are unsaved, root/quit.hpp).
#pragma once

#include <functional>
#include <string_view>

namespace platform::gui {
class Window;
struct WindowSettings;
}

namespace root {

struct StartHooks {
  // Adjusts the window's settings before it opens (the e2e build's test certificate).
  std::function<void(platform::gui::WindowSettings&)> window_settings;
  // Runs once the window is open and the root has rendered (measurements).
  std::function<void(platform::gui::Window&)> window_open;
};

int run_program(int argc, char** argv, const StartHooks& hooks);

// Ends a start that cannot go on: the message on standard error, status 1.
[[noreturn]] void stop_start(std::string_view message);

}  // namespace root
