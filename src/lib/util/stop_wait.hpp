// Waiting inside a run so that its stop is seen at once: a request or a pause
// that never ends must not keep the run from ending when the teacher stops it.
//
//   auto reply = co_await lib::util::unless_stopped(lib::util::fetch_ident(key, sid), s.stop);
//   if (!reply) ...  // stopped: the request was dropped, which cancels it
//
// The awaiting task resumes at the next main-loop turn after the stop is written,
// never inside the code that wrote it.
#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/loop.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"
#include "ui/sleep.hpp"
#include "ui/task.hpp"

namespace lib::util {

// One wake-up of a waiting task, fired by the first of several sources.
class Wake : public std::enable_shared_from_this<Wake> {
 public:
  void fire();

  auto wait() {
    struct Awaiter {
      Wake* wake;
      bool await_ready() const noexcept { return wake->fired_; }
      void await_suspend(std::coroutine_handle<> h) { wake->waiter_ = ui::Resumption::capture(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }

 private:
  bool fired_ = false;
  ui::Resumption waiter_;
};

// Fires the wake when a watched stop signal is written with a stop.
class StopWatch final : public ui::Observer {
 public:
  StopWatch(std::weak_ptr<Wake> wake, std::function<bool()> stopped)
      : wake_(std::move(wake)), stopped_(std::move(stopped)) {}

  template <class Stop>
  static std::shared_ptr<StopWatch> watch(std::weak_ptr<Wake> wake, const ui::Signal<Stop>& stop) {
    auto w = std::make_shared<StopWatch>(std::move(wake), [stop] { return stop.peek().value; });
    ui::ObserverGuard subscribe(w.get());
    (void)stop.read();
    return w;
  }

  void invalidate() override;

 private:
  std::weak_ptr<Wake> wake_;
  std::function<bool()> stopped_;
};

namespace detail {

template <class T>
ui::Task<> finish_into(ui::Task<T> work, std::optional<T>& out, std::shared_ptr<Wake> wake) {
  out.emplace(co_await std::move(work));
  wake->fire();
}

inline ui::Task<bool> pause_task(std::chrono::milliseconds nominal) {
  co_await ui::sleep_for(nominal);
  co_return true;
}

}  // namespace detail

// The result of work, or nothing when the stop was set before it or came while
// it was awaited; the work is then dropped (its pending request or pause is
// cancelled).
template <class T, class Stop>
ui::Task<std::optional<T>> unless_stopped(ui::Task<T> work, ui::Signal<Stop> stop) {
  if (stop.peek().value) co_return std::nullopt;
  auto wake = std::make_shared<Wake>();
  std::optional<T> got;
  ui::TaskSet working;  // declared after `got`, so it goes first
  working.spawn(detail::finish_into(std::move(work), got, wake), ui::current_scope());
  auto watch = StopWatch::watch(wake, stop);
  co_await wake->wait();
  co_return std::move(got);
}

// A pause of the program that a stop cuts short; false when it was cut short.
template <class Stop>
ui::Task<bool> pause_unless_stopped(std::chrono::milliseconds nominal, ui::Signal<Stop> stop) {
  auto paused = co_await unless_stopped(detail::pause_task(nominal), std::move(stop));
  co_return paused.has_value();
}

}  // namespace lib::util
