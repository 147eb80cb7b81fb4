/*
 * Checks the timer helpers through the scope chain. start_timer and stop_timer find the SigElapsed
 * and SigTimer signals provided by an enclosing screen scope. Both reset the elapsed seconds to 0,
 * and they set the running flag on or off. From a scope chain with neither signal, they abort with
 * a message naming SigElapsed.
 */
#include <gtest/gtest.h>

#include "lib/util/timer.hpp"
#include "model/data.hpp"
#include "ui/scope.hpp"

namespace {

using model::data::SigElapsed;
using model::data::SigTimer;

TEST(Timer, StartAndStopResetTheSecondsOfTheScreenAbove) {
  ui::Scope screen(nullptr);
  auto& elapsed = screen.provide(ui::Signal<SigElapsed>(SigElapsed{42}));
  auto& timer = screen.provide(ui::Signal<SigTimer>(SigTimer{true}));
  // The guard makes the child scope current, so the helpers must find the signals one level up, in
  // the screen's scope.
  ui::Scope task_scope(&screen);  // a task of a row below the screen
  ui::ScopeGuard calling(&task_scope);

  lib::util::start_timer();  // already running: back to 0, still on
  EXPECT_EQ(elapsed.peek().value, 0u);
  EXPECT_TRUE(timer.peek().value);

  elapsed.set({5});
  lib::util::stop_timer();
  EXPECT_EQ(elapsed.peek().value, 0u);
  EXPECT_FALSE(timer.peek().value);

  elapsed.set({3});
  lib::util::start_timer();
  EXPECT_EQ(elapsed.peek().value, 0u);
  EXPECT_TRUE(timer.peek().value);
}

TEST(TimerDeathTest, OutsideTheMarkingScreenAbortsNamingTheMissingSignal) {
  ui::Scope elsewhere(nullptr);
  ui::ScopeGuard calling(&elsewhere);
  // The death test passes only if the abort output contains "SigElapsed".
  EXPECT_DEATH(lib::util::start_timer(), "SigElapsed");
}

}  // namespace
