/*
 * Implements the main-loop helpers: it posts closures to a GLib context as one-shot idle sources,
 * records the main thread's id, holds one speedup factor for pauses, and runs test loops on the
 * default context. Each posted closure is boxed on the heap, and after attach the source owns the
 * box through free_posted. The current scope is thread-local, so each thread keeps its own chain
 * of ScopeGuards.
 */
#include "ui/loop.hpp"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRISKLET_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define BRISKLET_TSAN 1
#endif
#ifdef BRISKLET_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace ui {

namespace {
// GLib passes a posted box to the main thread under locks ThreadSanitizer cannot see.
#ifdef BRISKLET_TSAN
void box_handed_over(void* box) { __tsan_release(box); }
void box_taken(void* box) { __tsan_acquire(box); }
#else
void box_handed_over(void*) {}
void box_taken(void*) {}
#endif

std::atomic<double> g_speedup{1.0};
std::thread::id g_main_id;
std::atomic<bool> g_main_marked{false};
thread_local Scope* t_scope = nullptr;

using Posted = std::function<void()>;

gboolean run_posted(gpointer data) {
  box_taken(data);
  (*static_cast<Posted*>(data))();
  // G_SOURCE_REMOVE makes the source fire once; GLib then destroys it, which calls free_posted on
  // the box.
  return G_SOURCE_REMOVE;
}

// Runs when the source goes, whether it ran or not (its context destroyed first).
void free_posted(gpointer data) {
  box_taken(data);
  delete static_cast<Posted*>(data);
}
}  // namespace

Scope* current_scope() { return t_scope; }
ScopeGuard::ScopeGuard(Scope* scope) : prev_(t_scope) { t_scope = scope; }
ScopeGuard::~ScopeGuard() { t_scope = prev_; }

void post_main(std::function<void()> fn) { detail::post_to(nullptr, std::move(fn)); }

void post_main_idle(std::function<void()> fn) { detail::post_to(nullptr, std::move(fn), G_PRIORITY_DEFAULT_IDLE); }

namespace detail {
void post_to(GMainContext* context, std::function<void()> fn, int priority) {
  auto boxed = std::make_unique<Posted>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  // Released here because the source's destroy notify now owns the box, so the unique_ptr must not
  // also delete it.
  void* box = boxed.release();
  g_source_set_callback(source, run_posted, box, free_posted);
  box_handed_over(box);
  g_source_attach(source, context);
  // Drops the creation reference; the attached context keeps the source alive until it is removed.
  g_source_unref(source);
}
}  // namespace detail

void mark_main_thread() {
  // The exchange lets only the first caller record its id; later calls change nothing.
  if (!g_main_marked.exchange(true)) g_main_id = std::this_thread::get_id();
}

bool on_main_thread() {
  return g_main_marked.load() && std::this_thread::get_id() == g_main_id;
}

namespace clock {
// A zero or negative factor falls back to 1.0.
void set_speedup(double factor) { g_speedup = factor > 0 ? factor : 1.0; }
double speedup() { return g_speedup.load(); }
std::chrono::milliseconds scaled(std::chrono::milliseconds nominal) {
  double f = g_speedup.load();
  if (f == 1.0) return nominal;
  auto ms = static_cast<long long>(static_cast<double>(nominal.count()) / f);
  // Example: 3 ms at speedup 4 gives 0.75, which truncates to 0 and is raised to 1, so a non-zero
  // pause never becomes zero. A nominal 0 stays 0.
  return std::chrono::milliseconds(ms < 1 && nominal.count() > 0 ? 1 : ms);
}
}  // namespace clock

bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  mark_main_thread();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A wake-up source so that the loop re-checks done() at least every 5 ms.
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

void run_for(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  // The extra second keeps run_until's own deadline from ending the loop before this deadline is
  // reached.
  run_until([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + std::chrono::seconds(1));
}

}  // namespace ui
