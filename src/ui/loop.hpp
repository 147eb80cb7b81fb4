// The main loop and the clock of the task runtime.
//
// Everything the component layer owns lives on the thread that runs the GLib
// default main context ("the main thread"). Worker threads hand results back
// with post_main(); they never touch ui state themselves.
#pragma once

#include <chrono>
#include <functional>

namespace ui {

// Runs fn on the main thread at the next turn of the main loop. Safe from any thread.
void post_main(std::function<void()> fn);

// True on the thread that first called mark_main_thread() (done by the loop helpers).
bool on_main_thread();
void mark_main_thread();

// Fixed pauses of the program go through this clock. The program always runs at
// scale 1; tests may speed every pause up by a factor.
namespace clock {
void set_speedup(double factor);
double speedup();
// The real wait for a pause of the given nominal length.
std::chrono::milliseconds scaled(std::chrono::milliseconds nominal);
}  // namespace clock

// Test helper: iterates the main context until done() holds or the timeout passes.
// Returns done().
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Test helper: iterates the main context for the given real time.
void run_for(std::chrono::milliseconds duration);

}  // namespace ui
