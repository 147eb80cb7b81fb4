/*
 * Exercises the ui runtime, where tasks spawned into a TaskSet advance only while run_until or
 * run_for pumps the loop. The tests check that nested awaits return values in order and that
 * destroying a TaskSet cancels suspended tasks. They also check that channels carry values across
 * threads and end when the sender goes away, that the clock speedup scales pauses, and that
 * current_scope follows a task across resumes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/channel.hpp"
#include "ui/loop.hpp"
#include "ui/sleep.hpp"
#include "ui/task.hpp"

using namespace std::chrono_literals;

namespace {

ui::Task<int> add_later(int a, int b) {
  co_await ui::sleep_real(5ms);
  co_return a + b;
}

TEST(Runtime, NestedTasksReturnValuesInOrder) {
  std::vector<int> seen;
  ui::TaskSet set;
  set.spawn([](std::vector<int>& out) -> ui::Task<> {
    out.push_back(co_await add_later(1, 2));
    out.push_back(co_await add_later(3, 4));
  }(seen));
  ASSERT_TRUE(ui::run_until([&] { return seen.size() == 2; }));
  // The two awaits finish one after the other, so 1+2 and then 3+4 give {3, 7}.
  EXPECT_EQ(seen, (std::vector<int>{3, 7}));
  EXPECT_TRUE(ui::run_until([&] { return set.size() == 0; }));
}

TEST(Runtime, DestroyingTheSetCancelsASleepingTask) {
  bool resumed = false;
  {
    ui::TaskSet set;
    set.spawn([](bool& r) -> ui::Task<> {
      co_await ui::sleep_real(20ms);
      r = true;
    }(resumed));
    EXPECT_EQ(set.size(), 1u);
  }
  // Runs well past the 20ms sleep, so a timer that outlived the task would have set resumed.
  ui::run_for(60ms);
  EXPECT_FALSE(resumed);
}

TEST(Runtime, ChannelDeliversInOrderFromAnotherThreadAndEnds) {
  auto [tx, rx] = ui::make_channel<int>();
  std::vector<int> got;
  bool ended = false;
  ui::TaskSet set;
  set.spawn([](ui::Receiver<int> r, std::vector<int>& out, bool& end) -> ui::Task<> {
    while (auto v = co_await r.recv()) out.push_back(*v);
    end = true;
  }(std::move(rx), got, ended));
  std::thread worker([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  // Joining before the loop is pumped queues all 1000 values first and destroys the worker's
  // sender, which the test relies on to end the receive loop.
  worker.join();
  ASSERT_TRUE(ui::run_until([&] { return ended; }));
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[i], i);
}

TEST(Runtime, DroppedReceiverRefusesSendsAndCancelledWaitIsSafe) {
  auto [tx, rx] = ui::make_channel<int>();
  {
    ui::TaskSet set;
    set.spawn([](ui::Receiver<int> r) -> ui::Task<> { (void)co_await r.recv(); }(std::move(rx)));
  }  // task destroyed while waiting; its receiver goes with it
  // The receiver was destroyed with its task, so send reports failure by returning false.
  EXPECT_FALSE(tx.send(1));
  ui::run_for(10ms);
}

TEST(Runtime, ClockSpeedsUpFixedPauses) {
  ui::clock::set_speedup(100);
  // 10s divided by a speedup of 100 gives 100ms.
  EXPECT_EQ(ui::clock::scaled(10s), 100ms);
  // Restores the speedup so later tests see real durations.
  ui::clock::set_speedup(1);
  EXPECT_EQ(ui::clock::scaled(10s), 10s);
}

}  // namespace

namespace {
TEST(Runtime, TaskResumesUnderTheScopeItWasSpawnedFrom) {
  // A made-up address used only for pointer comparison; it is never dereferenced here.
  auto* scope = reinterpret_cast<ui::Scope*>(0x1000);
  std::vector<ui::Scope*> seen;
  auto [tx, rx] = ui::make_channel<int>();
  ui::TaskSet set;
  set.spawn([](std::vector<ui::Scope*>& out, ui::Receiver<int> r) -> ui::Task<> {
    out.push_back(ui::current_scope());
    co_await ui::sleep_real(1ms);
    out.push_back(ui::current_scope());
    (void)co_await r.recv();
    out.push_back(ui::current_scope());
  }(seen, std::move(rx)), scope);
  // Once spawn returns, the caller's current scope must be empty again.
  EXPECT_EQ(ui::current_scope(), nullptr);
  tx.send(1);
  ASSERT_TRUE(ui::run_until([&] { return seen.size() == 3; }));
  for (auto* s : seen) EXPECT_EQ(s, scope);
  EXPECT_EQ(ui::current_scope(), nullptr);
}
}  // namespace
