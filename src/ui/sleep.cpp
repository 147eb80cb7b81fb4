/*
 * Puts coroutine sleeps on the GLib main loop. Suspending captures a resumption and arms a timeout
 * source; when it fires, the callback resumes the coroutine. An awaiter destroyed before that
 * removes the source, so the coroutine is never resumed.
 */
#include "ui/sleep.hpp"

#include <glib.h>

#include "ui/loop.hpp"
#include "ui/task.hpp"

namespace ui {

struct SleepAwaiter::State {
  Resumption resumption;
  guint source = 0;
};

SleepAwaiter::~SleepAwaiter() {
  if (state_ && state_->source) {
    g_source_remove(state_->source);
    state_->source = 0;
  }
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
  state_ = std::make_shared<State>();
  state_->resumption = Resumption::capture(h);
  // The source holds its own reference to the state, released when the source goes.
  auto* ref = new std::shared_ptr<State>(state_);
  state_->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(real_.count()),
      [](gpointer data) -> gboolean {
        // The copy keeps the state alive while resume() runs, even if the resumed coroutine
        // destroys the awaiter.
        auto st = *static_cast<std::shared_ptr<State>*>(data);
        // Cleared before resuming, so the awaiter's destructor does not remove a source that is
        // already firing.
        st->source = 0;
        st->resumption.resume();
        return G_SOURCE_REMOVE;
      },
      ref, [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

SleepAwaiter sleep_for(std::chrono::milliseconds nominal) { return SleepAwaiter(clock::scaled(nominal)); }
SleepAwaiter sleep_real(std::chrono::milliseconds real) { return SleepAwaiter(real); }
SleepAwaiter yield_now() { return SleepAwaiter(std::chrono::milliseconds(0)); }

}  // namespace ui
