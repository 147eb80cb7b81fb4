// The component layer's contract on the headless page: subscriptions, batching,
// effects, contexts, tasks bound to scopes, props components.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "ui/headless/page.hpp"
#include "ui/ui.hpp"

using namespace std::chrono_literals;

namespace {

// Signal value types told apart by type, as the program's Sig* types are.
struct SigA {
  // Same shape as SigB: a context lookup for ui::Signal<SigA> tells the two apart by type alone,
  // never by their contents.
  int v = 0;
};
struct SigB {
  int v = 0;
};

// ---- subscriptions and batching --------------------------------------------------

struct Probe {
  // Counts calls of probe_view, so a test can see whether a write caused a render.
  int renders = 0;
  // Read with read() in probe_view, so its writes schedule a render of the component.
  ui::Signal<int> read_me{0};
  // Read with peek() only, so its writes appear on the page only when some other write brings a
  // render.
  ui::Signal<int> peek_me{0};
};
// Set by each test before the Renderer is built, because probe_view takes no arguments and reaches
// the test's Probe through this pointer.
Probe* g_probe = nullptr;

// Shows "read/peek", for example "1/5" after read_me is set to 1 and peek_me to 5.
ui::Node probe_view() {
  ++g_probe->renders;
  return ui::el("p").attr("id", "p").text(std::to_string(g_probe->read_me.read()) + "/" +
                                          std::to_string(g_probe->peek_me.peek()));
}

TEST(Signals, ReadSubscribesAndPeekDoesNot) {
  Probe probe;
  g_probe = &probe;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(probe_view));
  ASSERT_EQ(probe.renders, 1);

  // A write to the peeked signal: the flush renders nothing and the page keeps "0/0".
  probe.peek_me.set(5);
  ui::flush();
  EXPECT_EQ(probe.renders, 1);
  EXPECT_EQ(page.by_id("p")->text_content(), "0/0");

  // This render also picks up the earlier peeked 5, giving "1/5".
  probe.read_me.set(1);
  ui::flush();
  EXPECT_EQ(probe.renders, 2);
  EXPECT_EQ(page.by_id("p")->text_content(), "1/5");
}

TEST(Signals, ManyWritesBetweenTurnsCostOneRenderAndOneBatch) {
  Probe probe;
  g_probe = &probe;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(probe_view));
  // Snapshot of the page's batch count after the first render, to count only what the writes below
  // send.
  std::size_t batches = page.batches();
  // The loop never yields, so no render can happen between the writes; the test then checks they
  // all fold into one render.
  for (int i = 1; i <= 10000; ++i) probe.read_me.set(i);
  EXPECT_EQ(probe.renders, 1);  // nothing renders inside the writer
  // run_until drives the event loop until the predicate holds; the assertion fails if it never
  // does.
  ASSERT_TRUE(ui::run_until([&] { return probe.renders == 2; }));
  // Extra running time to catch any stray second render or batch.
  ui::run_for(20ms);
  EXPECT_EQ(probe.renders, 2);
  // Exactly one more batch, which shows only the last written value.
  EXPECT_EQ(page.batches(), batches + 1);
  EXPECT_EQ(page.by_id("p")->text_content(), "10000/0");
}

// ---- effects ----------------------------------------------------------------------

std::vector<std::string>* g_log = nullptr;
// Read only inside the first effect of effect_parent, so only that effect subscribes to it.
ui::Signal<int>* g_trigger = nullptr;

ui::Node effect_child() {
  g_log->push_back("render child");
  ui::use_effect([] { g_log->push_back("child effect"); });
  return ui::el("span");
}

// The parent body reads no signal; its two effects are created in this order, and only the first
// reads g_trigger.
ui::Node effect_parent() {
  g_log->push_back("render parent");
  ui::use_effect([] { g_log->push_back("first effect " + std::to_string(g_trigger->read())); });
  ui::use_effect([] { g_log->push_back("second effect"); });
  return ui::el("div").child(ui::component(effect_child));
}

TEST(Effects, RunAfterTheRenderInCreationOrderAndAgainOnTheirSignals) {
  std::vector<std::string> events;
  ui::Signal<int> trigger(0);
  g_log = &events;
  g_trigger = &trigger;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(effect_parent));
  // The Renderer's constructor already ran the whole mount: both renders top-down, then the
  // parent's effects in creation order, then the child's effect.
  EXPECT_EQ(events, (std::vector<std::string>{"render parent", "render child", "first effect 0", "second effect",
                                           "child effect"}));
  events.clear();
  trigger.set(7);
  ui::flush();
  // Only the effect that read the signal runs; no component read it.
  EXPECT_EQ(events, (std::vector<std::string>{"first effect 7"}));
}

// ---- tasks end with their scope ---------------------------------------------------

struct TaskProbe {
  // Set only if the 50 ms sleeping task resumes; the unmount test expects it to stay false.
  bool woke = false;
  // Set only when the recv loop ends, which a release of the page's end allows and an unmount must
  // not.
  bool eval_ended = false;
  // Counts answers received from the page.
  int values = 0;
};
TaskProbe* g_tasks = nullptr;

// The tasks are spawned inside use_hook so they start once, on the first render, not on every
// render.
ui::Node busy_screen() {
  ui::use_hook([] {
    ui::spawn([]() -> ui::Task<> {
      co_await ui::sleep_for(50ms);
      g_tasks->woke = true;
    });
    ui::spawn([]() -> ui::Task<> {
      // Sent to the current page, which the fixture sets before mounting.
      auto rx = ui::eval_on_page("askSomething()");
      while (auto v = co_await rx.recv()) ++g_tasks->values;
      g_tasks->eval_ended = true;
    });
    // The hook's value is not used; 0 only gives use_hook something to store.
    return 0;
  });
  return ui::el("div").attr("id", "busy");
}

ui::Signal<bool>* g_show = nullptr;
// When show turns false, busy_screen is replaced by the "gone" paragraph, which unmounts its scope
// and the tasks spawned in it.
ui::Node host_of_busy() { return g_show->read() ? ui::component(busy_screen) : ui::el("p").text("gone"); }

// A screen with a sleeping task and a pending evaluation, mounted on the current page.
class BusyScreen : public testing::Test {
 protected:
  // The globals and the current page are set before the Renderer mounts, because the mount spawns
  // an evaluation on the current page.
  BusyScreen() {
    g_tasks = &probe;
    g_show = &show;
    ui::set_current_page(&page);
    app.emplace(page, ui::component(host_of_busy));
  }
  // Tears the renderer down while the page is still current, the reverse of the constructor's
  // order.
  ~BusyScreen() override {
    app.reset();
    ui::set_current_page(nullptr);
  }

  TaskProbe probe;
  ui::Signal<bool> show{true};
  ui::headless::HeadlessPage page;
  // Held in an optional so it can be built in the constructor body after set_current_page.
  std::optional<ui::Renderer> app;
};

TEST_F(BusyScreen, UnmountCancelsASleepingTaskAndAPendingEvaluation) {
  // The mount started exactly one evaluation.
  ASSERT_EQ(page.evaluations().size(), 1u);
  auto& ev = page.evaluations().front();
  EXPECT_EQ(ev.script(), "askSomething()");
  // send returns true while a task is listening.
  EXPECT_TRUE(ev.send(1));
  ASSERT_TRUE(ui::run_until([&] { return probe.values == 1; }));

  show.set(false);
  ui::flush();
  EXPECT_EQ(page.by_text("gone")->tag(), "p");
  EXPECT_FALSE(ev.host_listening());
  // After the unmount, send returns false: the answer is dropped.
  EXPECT_FALSE(ev.send(2));  // a late answer reaches nobody
  // Longer than the task's 50 ms sleep, so a task that was merely paused would have woken.
  ui::run_for(80ms);
  EXPECT_FALSE(probe.woke);
  EXPECT_FALSE(probe.eval_ended);  // destroyed at its suspension point, not resumed
  EXPECT_EQ(probe.values, 1);
}

TEST_F(BusyScreen, AnEvaluationEndsWhenThePageReleasesItsEnd) {
  // Two answers, then the page's end is released, which ends the task's recv loop without a value.
  page.last_evaluation()->send("a");
  page.last_evaluation()->send("b");
  page.last_evaluation()->release();
  ASSERT_TRUE(ui::run_until([&] { return probe.eval_ended; }));
  EXPECT_EQ(probe.values, 2);
}

ui::Signal<int>* g_task_input = nullptr;
int g_spawner_renders = 0;
// Counts renders to show that the task's read below does not subscribe this component.
ui::Node spawner() {
  ++g_spawner_renders;
  ui::use_hook([] {
    ui::spawn([]() -> ui::Task<> {
      // The task runs this read synchronously while the component is rendering; the test checks it
      // is not counted as the component's read.
      int seen = g_task_input->read();  // before the first suspension, inside the render
      co_await ui::sleep_real(std::chrono::milliseconds(1));
      (void)seen;
    });
    return 0;
  });
  return ui::empty();
}

TEST(Tasks, ReadsOfATaskSpawnedDuringARenderDoNotSubscribeTheComponent) {
  ui::Signal<int> input(0);
  g_task_input = &input;
  g_spawner_renders = 0;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(spawner));
  input.set(1);
  ui::flush();
  // Still one render after input changed: the read belonged to the task, not the component.
  EXPECT_EQ(g_spawner_renders, 1);
}

// ---- contexts ---------------------------------------------------------------------

struct Seen {
  // -1 marks a value that was never looked up.
  int a = -1;
  int b = -1;
  int inner_a = -1;
};
Seen* g_seen = nullptr;

// The render reads SigA through use_context, which finds context_middle's provider, the nearest
// above.
ui::Node context_leaf() {
  auto a = ui::use_context<ui::Signal<SigA>>();
  g_seen->inner_a = a.read().v;
  // The handler runs later, outside any render, yet its lookups still start at this component.
  return ui::el("button").attr("id", "leaf").on("click", [] {
    // From a handler: the lookup starts at the handler's component.
    g_seen->a = ui::find_context<ui::Signal<SigA>>().peek().v;
    g_seen->b = ui::find_context<ui::Signal<SigB>>().peek().v;
  });
}

ui::Node context_middle() {
  // Provides a second Signal<SigA> holding 2, which components below see instead of the root's 1.
  ui::use_context_provider([] { return ui::Signal<SigA>(SigA{2}); });  // shadows the root's
  return ui::component(context_leaf);
}

// Provides SigA 1 and SigB 3; context_middle shadows only SigA.
ui::Node context_root() {
  ui::use_context_provider([] { return ui::Signal<SigA>(SigA{1}); });
  ui::use_context_provider([] { return ui::Signal<SigB>(SigB{3}); });
  return ui::el("div").child(ui::component(context_middle));
}

TEST(Contexts, FoundByTypeFromTheNearestProviderUpward) {
  Seen seen;
  g_seen = &seen;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(context_root));
  EXPECT_EQ(seen.inner_a, 2);
  ASSERT_TRUE(page.click("leaf"));
  // The handler's SigA lookup stops at the middle provider, giving 2.
  EXPECT_EQ(seen.a, 2);
  // SigB has no provider in the middle, so the lookup goes on to the root's 3.
  EXPECT_EQ(seen.b, 3);
}

// No component above provides Signal<SigB>, so the lookup aborts during the first render.
ui::Node missing_context() {
  ui::use_context<ui::Signal<SigB>>();
  return ui::empty();
}

TEST(ContextsDeathTest, AMissingContextAbortsNamingTheType) {
  // The threadsafe style runs the death statement in a freshly started process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern allows any qualifier before SigB in the printed type name.
  EXPECT_DEATH(
      {
        ui::headless::HeadlessPage page;
        ui::Renderer app(page, ui::component(missing_context));
      },
      "no context of type ui::Signal<.*SigB>");
}

ui::Signal<bool>* g_flip = nullptr;
// The first render, with flip false, fills the first hook slot with use_signal; after flip turns
// true the next render asks that slot for use_hook, which must abort.
ui::Node hooks_out_of_order() {
  if (g_flip->read()) {
    ui::use_hook([] { return std::string("text"); });
  } else {
    ui::use_signal([] { return 0; });
  }
  return ui::empty();
}

TEST(ScopesDeathTest, HooksCalledInAnotherOrderAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ui::Signal<bool> flip(false);
        g_flip = &flip;
        ui::headless::HeadlessPage page;
        ui::Renderer app(page, ui::component(hooks_out_of_order));
        flip.set(true);
        ui::flush();
      },
      "hooks called in a different order");
}

// ---- props components ----------------------------------------------------------------

struct BoxProps {
  int value;
  // The defaulted comparison is what lets the component compare old and new props.
  bool operator==(const BoxProps&) const = default;
};
int g_box_renders = 0;
ui::Node timer_box(const BoxProps& p) {
  ++g_box_renders;
  return ui::el("b").attr("id", "box").text(std::to_string(p.value));
}

ui::Signal<int>* g_box_value = nullptr;
ui::Signal<int>* g_unrelated = nullptr;
// Reads both signals; a change to g_unrelated renders the parent again but hands timer_box equal
// props.
ui::Node box_parent() {
  return ui::el("div")
      .text(std::to_string(g_unrelated->read()))
      .child(ui::component(timer_box, BoxProps{g_box_value->read()}));
}

TEST(Components, WithPropsRenderAgainOnlyWhenThePropsDiffer) {
  ui::Signal<int> value(1);
  ui::Signal<int> unrelated(0);
  g_box_value = &value;
  g_unrelated = &unrelated;
  g_box_renders = 0;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(box_parent));
  ASSERT_EQ(g_box_renders, 1);
  unrelated.set(1);
  ui::flush();
  // The parent rendered again, but BoxProps{1} equals the previous props, so timer_box did not
  // render.
  EXPECT_EQ(g_box_renders, 1);
  value.set(2);
  ui::flush();
  // A different value makes the props differ, so timer_box renders once more.
  EXPECT_EQ(g_box_renders, 2);
  EXPECT_EQ(page.by_id("box")->text_content(), "2");
}

// ---- handles that outlive their scope ---------------------------------------------------

ui::Signal<int>* g_escaped = nullptr;
// Copies the scope's signal handle into the test's own Signal, which outlives the component.
ui::Node leaks_a_signal() {
  auto s = ui::use_signal([] { return 4; });
  *g_escaped = s;
  return ui::text(std::to_string(s.read()));
}
ui::Node maybe_leaker() { return g_show->read() ? ui::component(leaks_a_signal) : ui::empty(); }

TEST(Signals, AHandleKeepsWorkingAfterItsScopeIsGone) {
  ui::Signal<int> escaped;
  g_escaped = &escaped;
  ui::Signal<bool> show(true);
  g_show = &show;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(maybe_leaker));
  show.set(false);
  ui::flush();
  // Only the renderer's main container is left after the unmount.
  EXPECT_EQ(page.html(), R"(<div id="main"></div>)");
  // Writes through the handle after its scope is gone; the test checks the value is kept and
  // nothing renders.
  escaped.set(9);  // no reader left: nothing renders, nothing breaks
  ui::flush();
  EXPECT_EQ(escaped.peek(), 9);
  EXPECT_EQ(page.html(), R"(<div id="main"></div>)");
}

// ---- resources ---------------------------------------------------------------------

ui::Signal<int>* g_resource_input = nullptr;
// Before the task finishes, read() yields an empty value and the paragraph says "loading".
ui::Node resource_view() {
  auto doubled = ui::use_resource([]() -> ui::Task<int> {
    // A read before the first suspension is tracked, so a change of the input restarts the task.
    int v = g_resource_input->read();  // read before the first suspension: tracked
    co_await ui::sleep_real(1ms);
    co_return v * 2;
  });
  const auto& value = doubled.read();
  return ui::el("p").attr("id", "r").text(value ? std::to_string(*value) : std::string("loading"));
}

TEST(Resources, ShowTheTaskResultAndRestartWhenTheirInputChanges) {
  ui::Signal<int> input(2);
  g_resource_input = &input;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(resource_view));
  // The task is suspended in its sleep during the first render, so no result is there yet.
  EXPECT_EQ(page.by_id("r")->text_content(), "loading");
  ASSERT_TRUE(ui::run_until([&] { return page.by_id("r")->text_content() == "4"; }));
  input.set(5);
  // After input becomes 5 the restarted task returns 5 * 2 = 10.
  ASSERT_TRUE(ui::run_until([&] { return page.by_id("r")->text_content() == "10"; }));
}

}  // namespace

// ---- mount effects, effects on a value, tasks owned by an ancestor ---------------

namespace hooks_probe {
// Shared by both tests that use check_steps; reset clears it.
std::vector<std::string> events;
ui::Signal<int> value{0};
ui::Signal<bool> shown{true};

ui::Node child() {
  // The callback runs once on mount; the function it returns runs on unmount.
  ui::use_mount([] {
    events.push_back("mount");
    return [] { events.push_back("unmount"); };
  });
  const int v = value.read();
  // Runs again only when v differs from the value of the last run; the returned cleanup runs
  // before the next run and when the component goes.
  ui::use_effect_on(v, [v] {
    events.push_back("on " + std::to_string(v));
    return [v] { events.push_back("off " + std::to_string(v)); };
  });
  return ui::el("p").text(std::to_string(v));
}

ui::Node parent() { return shown.read() ? ui::component(child) : ui::empty(); }

// Read by cleanup_child only so that writes to it cause renders that change nothing the effect
// reads.
ui::Signal<int> other{0};
ui::Node cleanup_child() {
  (void)other.read();
  // Runs only in the first render, as the second check_steps test expects.
  ui::use_once([] { events.push_back("once"); });
  // The effect itself reads value, so a write to value reruns it, its previous cleanup first.
  ui::use_effect([] {
    const int v = value.read();
    events.push_back("run " + std::to_string(v));
    return [v] { events.push_back("clean " + std::to_string(v)); };
  });
  return ui::el("p");
}
ui::Node cleanup_parent() { return shown.read() ? ui::component(cleanup_child) : ui::empty(); }

// The signals live at namespace scope across tests, so each run starts from value 0 and shown
// true.
void reset() {
  events.clear();
  value.set(0);
  shown.set(true);
}
}  // namespace hooks_probe

// Runs each write in turn (its render pass and effects settled) on a freshly
// mounted root and checks the events after it.
struct Step {
  // The action applied before the step's flush.
  std::function<void()> write;
  // The whole log expected after the step, since events is not cleared between steps.
  std::vector<std::string> events;
};
// The first step's write may do nothing, so that step checks the events of the mount.
void check_steps(ui::Node (*root)(), const std::vector<Step>& steps) {
  hooks_probe::reset();
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(root));
  for (const Step& step : steps) {
    step.write();
    ui::flush();
    EXPECT_EQ(hooks_probe::events, step.events);
  }
}

TEST(Effects, MountRunsOnceAndEffectOnRunsPerChangeWithCleanupsInOrder) {
  using namespace hooks_probe;
  // Writing 0 over 0 triggers no run; changing to 1 cleans up "off 0" before "on 1"; on unmount
  // the effect's cleanup comes before the mount's.
  check_steps(parent, {
                          {[] {}, {"mount", "on 0"}},
                          {[] { value.set(0); }, {"mount", "on 0"}},  // same value: no run
                          {[] { value.set(1); }, {"mount", "on 0", "off 0", "on 1"}},
                          {[] { shown.set(false); }, {"mount", "on 0", "off 0", "on 1", "off 1", "unmount"}},
                      });
}

TEST(Effects, AnEffectCleansUpBeforeItsNextRunAndWhenItGoesAndOnceRunsInTheFirstRenderOnly) {
  using namespace hooks_probe;
  // Setting other renders the child again without "once" or a new run; unmounting ends with the
  // effect's last cleanup, "clean 1".
  check_steps(cleanup_parent, {
                                  {[] {}, {"once", "run 0"}},
                                  {[] { other.set(1); }, {"once", "run 0"}},  // renders again, nothing runs
                                  {[] { value.set(1); }, {"once", "run 0", "clean 0", "run 1"}},
                                  {[] { shown.set(false); }, {"once", "run 0", "clean 0", "run 1", "clean 1"}},
                              });
}

namespace owner_probe {
// Empty tag type: spawn_owned<ScreenTasks> ties a task to the scope that called
// use_task_owner<ScreenTasks>, not to the row that started it.
struct ScreenTasks {};
ui::Signal<std::vector<int>> rows{std::vector<int>{1, 2, 3}};
ui::Signal<bool> screen_shown{true};
// The test parameter: true keys the rows by their number, false leaves them matched by position.
ui::Signal<bool> keyed{true};
std::vector<std::string> finished;
// The tasks poll it every 1 ms and finish only while it is nonzero.
ui::Signal<int> gate{0};

ui::Task<> wait_then_record(int row) {
  while (gate.peek() == 0) co_await ui::sleep_for(1ms);
  finished.push_back(std::to_string(row));
}

// As the remove action does: the entry leaves the list first, the work goes on.
ui::Task<> remove_then_record(int row) {
  // The row leaves the list before the task waits, so the row's component can go while the task is
  // still running.
  rows.update([row](std::vector<int> v) {
    std::erase(v, row);
    return v;
  });
  while (gate.peek() == 0) co_await ui::sleep_for(1ms);
  finished.push_back("removed " + std::to_string(row));
}

// Equality lets the row component skip renders for an unchanged row number.
struct RowProps {
  int row;
  bool operator==(const RowProps&) const = default;
};
ui::Node row_view(const RowProps& p) {
  const int row = p.row;
  const std::string id = std::to_string(row);
  return ui::el("p")
      .child(ui::el("button").attr("id", "wait" + id).on("click", [row] {
        // Owned by the screen, so removing or reusing this row does not cancel the task.
        ui::spawn_owned<ScreenTasks>(wait_then_record(row));
      }))
      .child(ui::el("button").attr("id", "remove" + id).on("click", [row] {
        // The removal happens inside the owned task, so removing the row cannot cut that task off.
        ui::spawn_owned<ScreenTasks>([row]() -> ui::Task<> { co_await remove_then_record(row); });
      }));
}
ui::Node screen() {
  // Makes this screen's scope the owner for ScreenTasks; unmounting the screen ends its tasks.
  ui::use_task_owner<ScreenTasks>();
  std::vector<ui::Node> out;
  for (int r : rows.read()) {
    auto row = ui::component(row_view, RowProps{r});
    // With keys, a row keeps its component through removals; without them components are matched
    // by index.
    out.push_back(keyed.read() ? std::move(row).key(std::to_string(r)) : std::move(row));
  }
  return ui::el("div").children(std::move(out));
}
ui::Node root() { return screen_shown.read() ? ui::component(screen) : ui::empty(); }

// Holds the gate open for 20 ms, long enough for every task polling at 1 ms to finish, then closes
// it so tasks started later wait again.
void open_gate() {
  gate.set(1);
  ui::run_for(20ms);
  gate.set(0);
}
}  // namespace owner_probe

// Rows matched by key and by position: with positions, removing an earlier row
// unmounts the last row's component, whose task must go on all the same.
class OwnedTasks : public testing::TestWithParam<bool> {
 protected:
  // Resets the shared namespace state, since both parameter values run against the same globals.
  OwnedTasks() {
    using namespace owner_probe;
    rows.set({1, 2, 3});
    screen_shown.set(true);
    keyed.set(GetParam());
    finished.clear();
    gate.set(0);
    app.emplace(page, ui::component(root));
  }
  ui::headless::HeadlessPage page;
  std::optional<ui::Renderer> app;
};

TEST_P(OwnedTasks, OutliveTheRowThatStartedThemAndEndWithTheOwner) {
  using namespace owner_probe;
  ASSERT_TRUE(page.click("wait3"));
  ASSERT_TRUE(page.click("wait2"));
  // By position, slot 0 takes row 3 and slots 1 and 2 unmount, so the component that started the
  // wait3 task is gone too; by key, rows 1 and 2 go.
  rows.set({3});  // an earlier row and the row of the second task go
  ui::flush();
  ASSERT_EQ(page.by_id("wait2"), nullptr);
  open_gate();
  // Sorted because the two tasks may finish in either order.
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"2", "3"}));

  ASSERT_TRUE(page.click("wait3"));
  // The screen, which owns the task just started, unmounts before the gate opens.
  screen_shown.set(false);  // the owner goes: its tasks end unfinished
  ui::flush();
  open_gate();
  // No "3" was added: the owner's tasks ended unfinished.
  EXPECT_EQ(finished, (std::vector<std::string>{"2", "3"}));
}

TEST_P(OwnedTasks, ARowRemovedByItsOwnTaskDoesNotCutItOff) {
  using namespace owner_probe;
  ASSERT_TRUE(page.click("wait3"));
  ASSERT_TRUE(page.click("remove1"));
  ui::flush();
  EXPECT_EQ(page.by_id("remove1"), nullptr);
  // Row 1 left, so two row paragraphs remain.
  EXPECT_EQ(page.by_tag("p").size(), 2u);
  open_gate();
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"3", "removed 1"}));
}

// Names the instances ByKey and ByPosition after the parameter.
INSTANTIATE_TEST_SUITE_P(RowsMatched, OwnedTasks, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ByKey" : "ByPosition"; });

// ---- what ui::component takes ------------------------------------------------------

namespace component_checks {
// A call of ui::component that yields a Node compiles wherever a Node is needed; a
// refused one yields a type whose use stops the build with the reason.
template <class... A>
constexpr bool makes_node = std::is_same_v<decltype(ui::component(std::declval<A>()...)), ui::Node>;

ui::Node plain() { return ui::empty(); }
ui::Node of_props(const BoxProps&) { return ui::empty(); }
int outside = 0;
auto captureless = [] { return ui::empty(); };
// Captures a copy of outside, so its closure type is not captureless.
auto capturing = [n = outside] { return ui::text(std::to_string(n)); };
auto capturing_of_props = [n = outside](const BoxProps& p) { return ui::text(std::to_string(p.value + n)); };

static_assert(makes_node<decltype(&plain)>);
static_assert(makes_node<decltype(captureless)>);
static_assert(makes_node<decltype(&of_props), BoxProps>);
// Refused: ui::component yields something other than a Node for a capturing lambda.
static_assert(!makes_node<decltype(capturing)>, "a capturing lambda must be refused");
static_assert(!makes_node<decltype(capturing_of_props), BoxProps>, "captures are refused with props too");
}  // namespace component_checks

// ---- text kept by pointer only when it lives for ever -------------------------------

struct WithName {
  // A const array that is a member of an object, possibly on the heap, so its storage is not
  // static.
  const char name[8] = "member";
};

TEST(Nodes, AChainedBuilderYieldsANodeThatIsSafeToBind) {
  // Every chained call hands back a Node by value: a const reference extends its life.
  static_assert(std::is_same_v<decltype(ui::el("a").attr("x", "y").child(ui::text("t")).key("k")), ui::Node>);
  // Binding a const reference to the returned Node keeps it alive to the end of the scope.
  const auto& n = ui::el("a").attr("href", "/x").text("go");
  EXPECT_EQ(n.tag(), "a");
  ASSERT_EQ(n.attrs().size(), 1u);
  EXPECT_EQ(n.attrs()[0].value.view(), "/x");
}

TEST(Str, KeepsOnlyStaticConstantArraysByPointerAndCopiesTheRest) {
  // A reference to the literal's array, so source and Str refer to the same static characters.
  static constexpr auto& literal = "a literal";
  static const char static_array[] = "a static array";
  const char local[] = "a local array";
  // Not const, so Str must copy it even though it is a local array.
  char writable[] = "a writable array";
  auto on_heap = std::make_unique<const WithName>();
  struct Case {
    const char* what;
    ui::Str str;
    const char* source;
    bool by_pointer;
  };
  const Case cases[] = {
      {"literal", ui::Str(literal), literal, true},
      {"static array", ui::Str(static_array), static_array, true},
      {"local const array", ui::Str(local), local, false},
      {"writable array", ui::Str(writable), writable, false},
      {"const array in a heap object", ui::Str(on_heap->name), on_heap->name, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.str.view(), std::string_view(c.source)) << c.what;
    // Equal data pointers mean Str held the source by pointer; unequal ones mean it copied.
    EXPECT_EQ(c.str.view().data() == c.source, c.by_pointer) << c.what;
  }
}

TEST(Str, CopiesMovesAndAssignmentsKeepTheTextOfEveryLength) {
  static constexpr auto& literal = "a literal that is longer than a short copy";
  // Lengths around the inline limit: empty, one character, exactly kInline, kInline + 1, and a
  // long text.
  const std::string texts[] = {"", "x", std::string(ui::Str::kInline, 'a'), std::string(ui::Str::kInline + 1, 'b'),
                               std::string(300, 'c') + "\0tail"};
  std::vector<ui::Str> made;
  for (const auto& t : texts) made.emplace_back(t);
  // The literal goes last; it is the only element a copy shares by pointer.
  made.emplace_back(literal);
  for (std::size_t i = 0; i < made.size(); ++i) {
    const std::string want = made[i].str();
    SCOPED_TRACE(want.size());
    ui::Str copy = made[i];
    EXPECT_EQ(copy.view(), want);
    // True only for the last element, the literal, which is also longer than kInline.
    EXPECT_EQ(copy.view().data() == made[i].view().data(), want.size() > ui::Str::kInline && i == made.size() - 1)
        << "only a literal is shared by a copy";
    ui::Str moved = std::move(copy);
    EXPECT_EQ(moved.view(), want);
    // The moved-from text must be empty, whatever kind it held.
    EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is empty
    // Assigned over texts of every other kind, and onto itself.
    for (const auto& other : made) {
      ui::Str target = other;
      target = made[i];
      EXPECT_EQ(target.view(), want);
      target = std::move(moved);
      EXPECT_EQ(target.view(), want);
      // Refills moved after it was moved from, so the next round can move it again.
      moved = target;
    }
    // An alias makes the self-assignment below go through a reference.
    auto& self = moved;
    moved = self;
    EXPECT_EQ(moved.view(), want);
  }
  // The loop's copies, moves and assignments left the originals unchanged.
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(made[i].view(), texts[i]) << "the originals stay";
}

// ---- posted callbacks -------------------------------------------------------------

TEST(PostMain, ACallbackIsFreedAlsoWhenItNeverRuns) {
  // The callback owns tracker; the weak_ptr shows when the callback has been destroyed.
  auto tracker = std::make_shared<int>(0);
  std::weak_ptr<int> watch = tracker;
  GMainContext* context = g_main_context_new();
  // Posted to a new context that is never iterated, so the callback never runs.
  ui::detail::post_to(context, [tracker = std::move(tracker)] { ++*tracker; });
  ASSERT_FALSE(watch.expired());
  // Dropping the last reference to the context destroys its pending sources, which must free the
  // callback with them.
  g_main_context_unref(context);  // its sources go without running
  EXPECT_TRUE(watch.expired());
}
