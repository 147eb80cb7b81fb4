// The main loop and the clock of the task runtime.
//
// Everything the component layer owns lives on the thread that runs the GLib
// default main context ("the main thread"). Worker threads hand results back
// with post_main(); they never touch ui state themselves.
#pragma once

#include <chrono>
#include <functional>

#include <coroutine>

typedef struct _GMainContext GMainContext;  // GLib's, without its header

namespace ui {

class Scope;  // a component instance (component layer)

// The scope whose code is running: set while a component renders, an effect or a
// handler runs, and while a task spawned from that scope runs. Helpers that look
// contexts up "from the calling component upward" start here.
Scope* current_scope();

// Sets the current scope for its lifetime and restores the previous one.
class ScopeGuard {
 public:
  explicit ScopeGuard(Scope* scope);
  ~ScopeGuard();
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Scope* prev_;
};

// What every leaf awaitable keeps at its suspension point: the coroutine to resume
// and the scope it ran under. resume() continues the task under that scope again.
struct Resumption {
  std::coroutine_handle<> handle;
  Scope* scope = nullptr;
  static Resumption capture(std::coroutine_handle<> h) { return {h, current_scope()}; }
  void resume() const {
    ScopeGuard g(scope);
    handle.resume();
  }
};

// Runs fn on the main thread at the next turn of the main loop. Safe from any thread.
// fn is destroyed after it ran, or with the loop when it never runs.
void post_main(std::function<void()> fn);

// Runs fn on the main thread at a turn with nothing more urgent to do: after the
// pending events, timers and redraws. Main thread only.
void post_main_idle(std::function<void()> fn);

namespace detail {
// post_main onto a given GLib main context (null: the default one), at a GLib
// priority (0: the default one).
void post_to(GMainContext* context, std::function<void()> fn, int priority = 0);
}  // namespace detail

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
