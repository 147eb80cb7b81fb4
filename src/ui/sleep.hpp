// Sleeping on the main loop. The pause goes through ui::clock, so tests can speed
// it up; destroying the awaiting task cancels the timer.
#pragma once

#include <chrono>
#include <coroutine>
#include <memory>

namespace ui {

class SleepAwaiter {
 public:
  explicit SleepAwaiter(std::chrono::milliseconds real) : real_(real) {}
  SleepAwaiter(SleepAwaiter&&) = default;
  ~SleepAwaiter();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() noexcept {}

 private:
  struct State;
  std::chrono::milliseconds real_;
  std::shared_ptr<State> state_;
};

// A fixed pause of the program: nominal duration, scaled by ui::clock in tests.
SleepAwaiter sleep_for(std::chrono::milliseconds nominal);

// A real pause that no clock speeds up (for ui internals and tests).
SleepAwaiter sleep_real(std::chrono::milliseconds real);

// Yields to the main loop once (resumes at the next turn).
SleepAwaiter yield_now();

}  // namespace ui
