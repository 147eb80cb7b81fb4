// Scopes (component instances), hooks, contexts, effects, tasks and resources.
//
//   struct ScreenTasks {};                                         // names an owner
//   ui::Node screen() {
//     auto count = ui::use_signal([] { return 0; });               // local state
//     auto credits = ui::use_context<ui::Signal<float>>();          // provided above
//     ui::use_context_provider([] { return MySig{}; });             // visible below
//     ui::use_task_owner<ScreenTasks>();                            // owns rows' work
//     ui::use_once([] { std::puts("first render"); });              // now, once
//     ui::use_mount([] {                                            // once, after the
//       ui::spawn(fetch_news());                                     // first render
//       return [] { std::puts("left"); };                            // at unmount
//     });
//     ui::use_effect_on(count.read(), [n = count.peek()] { std::printf("%d\n", n); });
//     auto news = ui::use_resource([]() -> ui::Task<std::string> { co_return "x"; });
//     return ui::el("button")
//         .on("click", [count] {
//           // handlers run with this scope current: find_context and spawn work here
//           ui::spawn([count]() -> ui::Task<> {                       // ends with screen
//             co_await ui::sleep_for(std::chrono::seconds(1));
//             count.set(count.peek() + 1);
//           });
//         })
//         .text(std::to_string(count.read()));
//   }
//   // in a row below the screen: the task outlives the row, ends with the screen
//   .on("click", [sid] { ui::spawn_owned<ScreenTasks>(confirm_delete(sid)); })
//
// Hooks are keyed by call position: call the same hooks in the same order at every
// render. A scope unmounts with its component: its tasks are destroyed at their
// suspension point (cancelling what they await), then its hooks and contexts go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ui/loop.hpp"
#include "ui/queue.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace ui {

class Renderer;

namespace detail {
struct HookBase {
  virtual ~HookBase() = default;
  virtual const std::type_info& type() const = 0;
};
template <class T>
struct HookBox final : HookBase {
  template <class... A>
  explicit HookBox(A&&... a) : value(std::forward<A>(a)...) {}
  T value;
  const std::type_info& type() const override { return typeid(T); }
};

[[noreturn]] void fail(const std::string& message);
std::string type_name(const std::type_info& t);

}  // namespace detail

class Scope {
 public:
  explicit Scope(Scope* parent);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  Scope* parent() const { return parent_; }
  unsigned depth() const { return depth_; }
  bool rendering() const { return rendering_; }

  // The hook slot at the current call position, made by init() at the first render.
  template <class T, class Init>
  T& hook(Init&& init) {
    if (!rendering_) detail::fail("ui: a hook was called outside a component render");
    std::size_t pos = hook_pos_++;
    if (pos < hooks_.size()) {
      if (hooks_[pos]->type() != typeid(T))
        detail::fail("ui: hooks called in a different order than at the first render (slot " +
                     std::to_string(pos) + " holds " + detail::type_name(hooks_[pos]->type()) + ")");
      return static_cast<detail::HookBox<T>&>(*hooks_[pos]).value;
    }
    if (!first_render_) detail::fail("ui: a render called more hooks than its first render");
    auto box = std::make_unique<detail::HookBox<T>>(std::forward<Init>(init)());
    T& ref = box->value;
    hooks_.push_back(std::move(box));
    return ref;
  }

  // Makes value visible (by its type) to this scope and every scope below it.
  template <class T>
  T& provide(T value) {
    for (auto& [type, ptr] : contexts_) {
      if (type == std::type_index(typeid(T))) {
        *static_cast<T*>(ptr.get()) = std::move(value);
        return *static_cast<T*>(ptr.get());
      }
    }
    auto ptr = std::make_shared<T>(std::move(value));
    T& ref = *ptr;
    contexts_.emplace_back(std::type_index(typeid(T)), std::move(ptr));
    return ref;
  }

  // The nearest value of type T provided by this scope or a scope above it.
  template <class T>
  T* find() const {
    for (const Scope* s = this; s; s = s->parent_) {
      for (auto& [type, ptr] : s->contexts_)
        if (type == std::type_index(typeid(T))) return static_cast<T*>(ptr.get());
    }
    return nullptr;
  }

  // Starts a task bound to this scope (it runs until its first suspension now).
  // What the task reads subscribes nothing, even when spawned from a render.
  void spawn(Task<> task) {
    ObserverGuard untracked(nullptr);
    tasks_.spawn(std::move(task), this);
  }
  TaskSet& tasks() { return tasks_; }

  // Expires when the scope goes: lets handles outliving it tell.
  std::weak_ptr<const bool> alive_token() const { return alive_; }

 private:
  friend class Renderer;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  Scope* parent_;
  unsigned depth_;
  bool rendering_ = false;
  bool first_render_ = true;
  std::size_t hook_pos_ = 0;
  std::vector<std::unique_ptr<detail::HookBase>> hooks_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts_;
  TaskSet tasks_;
};

namespace detail {
Scope& rendering_scope(const char* hook);
Scope& calling_scope(const char* what);

template <class T>
T& context_or_abort(Scope& from) {
  T* v = from.find<T>();
  if (!v) fail("ui: no context of type " + type_name(typeid(T)) + " above this component");
  return *v;
}
}  // namespace detail

// ---- hooks (call only while a component renders) ---------------------------

// A local signal. init: a value, or a function making the value (called once).
template <class I>
auto use_signal(I init) {
  Scope& s = detail::rendering_scope("use_signal");
  if constexpr (std::is_invocable_v<I&>) {
    using T = std::decay_t<std::invoke_result_t<I&>>;
    return s.hook<Signal<T>>([&] { return Signal<T>(init()); });
  } else {
    return s.hook<Signal<I>>([&] { return Signal<I>(std::move(init)); });
  }
}

// A value made once by init() and kept for the life of the scope.
template <class F>
auto& use_hook(F init) {
  using T = std::decay_t<std::invoke_result_t<F&>>;
  return detail::rendering_scope("use_hook").hook<T>(init);
}

namespace detail {
struct OnceMark {};
}  // namespace detail

// Runs fn at once, in the first render of this component only (use_mount runs
// after the render pass instead).
//   ui::use_once([&] { ui::spawn(load_news(key, news)); });
template <class F>
void use_once(F fn) {
  bool fresh = false;
  detail::rendering_scope("use_once").hook<detail::OnceMark>([&] {
    fresh = true;
    return detail::OnceMark{};
  });
  if (fresh) fn();
}

// The context of type T from this component upward (looked up once, at the first
// render). Aborts with the type's name when none is provided.
template <class T>
T use_context() {
  Scope& s = detail::rendering_scope("use_context");
  return s.hook<T>([&] { return detail::context_or_abort<T>(s); });
}

// Provides a context made by init() (a value or a function) at the first render,
// and returns it.
template <class I>
auto use_context_provider(I init) {
  Scope& s = detail::rendering_scope("use_context_provider");
  if constexpr (std::is_invocable_v<I&>) {
    using T = std::decay_t<std::invoke_result_t<I&>>;
    return s.hook<T>([&] { return s.provide<T>(init()); });
  } else {
    return s.hook<I>([&] { return s.provide<I>(std::move(init)); });
  }
}

namespace detail {
// A cleanup to run once: at the next run of its effect or when the scope goes.
struct CleanupSlot {
  std::function<void()> fn;
  void run() {
    if (auto f = std::exchange(fn, nullptr)) f();
  }
  ~CleanupSlot() { run(); }
};

// fn() may return a cleanup (anything callable) or nothing.
template <class F>
std::function<void()> run_for_cleanup(F& fn) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
    fn();
    return {};
  } else {
    return std::function<void()>(fn());
  }
}

class Effect final : public Reaction {
 public:
  using Body = std::function<std::function<void()>()>;  // returns its cleanup, or none
  Effect(Scope* scope, Body fn) : Reaction(scope), fn_(std::move(fn)) {}
  void set(Body fn) { fn_ = std::move(fn); }
  void run() override;

 private:
  Body fn_;
  CleanupSlot cleanup_;  // the last run's; runs before the next one and with the effect
};
void queue_reaction(const std::shared_ptr<Reaction>& r);

template <class F>
Effect::Body effect_body(F fn) {
  return [fn = std::move(fn)]() mutable { return run_for_cleanup(fn); };
}
}  // namespace detail

// Runs fn after the render pass that mounted this component, then again whenever a
// signal fn read changes. Effects run in the order they were created. The latest
// render's fn is the one that runs. fn may return a cleanup, as for use_effect_on:
// it runs before the next run and when the component goes.
template <class F>
void use_effect(F fn) {
  Scope& s = detail::rendering_scope("use_effect");
  bool fresh = false;
  auto& e = s.hook<std::shared_ptr<detail::Effect>>([&] {
    fresh = true;
    return std::make_shared<detail::Effect>(&s, detail::effect_body(fn));
  });
  if (!fresh) e->set(detail::effect_body(std::move(fn)));
  if (fresh) detail::queue_reaction(e);
}

namespace detail {

// Runs its work once after the next render pass, with the scope current and
// tracking nothing.
class Deferred final : public Reaction {
 public:
  explicit Deferred(Scope* scope) : Reaction(scope) {}
  void then(std::function<void()> work) { work_.push_back(std::move(work)); }
  void run() override;

 private:
  std::vector<std::function<void()>> work_;
};

struct EffectSlot {
  std::shared_ptr<Deferred> reaction;
  std::shared_ptr<CleanupSlot> cleanup = std::make_shared<CleanupSlot>();
};

template <class F>
void schedule_effect(EffectSlot& slot, F fn) {
  std::weak_ptr<CleanupSlot> weak = slot.cleanup;
  slot.reaction->then([weak, fn = std::move(fn)]() mutable {
    auto cleanup = weak.lock();
    if (!cleanup) return;
    cleanup->run();
    cleanup->fn = run_for_cleanup(fn);
  });
  queue_reaction(slot.reaction);
}
}  // namespace detail

// Runs fn once after the render pass that mounted this component; what fn reads
// subscribes nothing. fn may return a cleanup, which runs when the component goes.
//   ui::use_mount([] { std::puts("mounted"); });
//   ui::use_mount([] { return [] { std::puts("gone"); }; });
template <class F>
void use_mount(F fn) {
  Scope& s = detail::rendering_scope("use_mount");
  bool fresh = false;
  auto& slot = s.hook<detail::EffectSlot>([&] {
    fresh = true;
    return detail::EffectSlot{std::make_shared<detail::Deferred>(&s)};
  });
  if (fresh) detail::schedule_effect(slot, std::move(fn));
}

// Runs fn after the render pass that mounted this component and after every render
// at which value differs (!=) from the value of the previous run; the previous
// run's cleanup, if fn returned one, runs first. What fn reads subscribes nothing.
//   ui::use_effect_on(entry_id, [id = entry_id] { std::printf("now %s\n", id.c_str()); });
template <class V, class F>
void use_effect_on(const V& value, F fn) {
  struct Slot {
    detail::EffectSlot effect;
    std::optional<V> last;
  };
  Scope& s = detail::rendering_scope("use_effect_on");
  auto& slot = s.hook<Slot>([&] { return Slot{detail::EffectSlot{std::make_shared<detail::Deferred>(&s)}, {}}; });
  if (slot.last && *slot.last == value) return;
  slot.last = value;
  detail::schedule_effect(slot.effect, std::move(fn));
}

// ---- tasks owned by an ancestor ----------------------------------------------

// The scope that owns the tasks started with spawn_owned<Tag> below it.
template <class Tag>
struct TaskOwner {
  Scope* scope = nullptr;
};

// Makes this component the owner of spawn_owned<Tag> tasks started below it: they
// outlive the component that started them and end when this one goes.
//   struct MarkingTasks {};
//   ui::use_task_owner<MarkingTasks>();                  // in the screen
//   ui::spawn_owned<MarkingTasks>(confirm_delete(sid));  // in a row's handler
template <class Tag>
void use_task_owner() {
  Scope& s = detail::rendering_scope("use_task_owner");
  s.hook<TaskOwner<Tag>>([&] { return s.provide(TaskOwner<Tag>{&s}); });
}

// ---- scope lookups from handlers and tasks ---------------------------------

// The context of type T from the current scope upward; aborts when missing.
template <class T>
T& find_context() {
  return detail::context_or_abort<T>(detail::calling_scope("find_context"));
}

// The same, or null when none is provided (or no scope is current).
template <class T>
T* try_find_context() {
  Scope* s = current_scope();
  return s ? s->find<T>() : nullptr;
}

// Starts a task bound to the current scope. Prefer the callable form for lambdas:
//   ui::spawn([sig]() -> ui::Task<> { ... });
// the callable (and its captures) then lives in the task's frame.
inline void spawn(Task<> task) { detail::calling_scope("spawn").spawn(std::move(task)); }

template <class F, std::enable_if_t<std::is_invocable_r_v<Task<>, F&>, int> = 0>
void spawn(F f) {
  spawn([](F fn) -> Task<> { co_await fn(); }(std::move(f)));
}

// Starts a task owned by the nearest use_task_owner<Tag> above the current scope;
// aborts, naming Tag, when there is none. The task runs with the owner as its
// current scope: it finds the owner's contexts, not the row's.
template <class Tag>
void spawn_owned(Task<> task) {
  auto& owner = detail::context_or_abort<TaskOwner<Tag>>(detail::calling_scope("spawn_owned"));
  owner.scope->spawn(std::move(task));
}

// The same for a callable returning the task; the callable lives in the task.
template <class Tag, class F, std::enable_if_t<std::is_invocable_r_v<Task<>, F&>, int> = 0>
void spawn_owned(F f) {
  spawn_owned<Tag>([](F fn) -> Task<> { co_await fn(); }(std::move(f)));
}

// ---- resources --------------------------------------------------------------

// The value of a task started at mount (after the first render pass): empty while it
// runs. Signals read before the task first suspends are tracked: a change restarts
// it (the running one is cancelled). restart() does the same by hand.
template <class T>
class Resource {
 public:
  const std::optional<T>& read() const { return s_->value.read(); }
  const std::optional<T>& peek() const { return s_->value.peek(); }
  bool finished() const { return s_->value.peek().has_value(); }
  void restart() const {
    if (s_->scope_alive()) s_->run();
  }

  struct State final : detail::Reaction {
    State(Scope* scope, std::function<Task<T>()> make) : Reaction(scope), make_(std::move(make)) {}
    void run() override {
      tasks_.clear();
      if (value.peek()) value.set(std::nullopt);
      ObserverGuard track(this);
      tasks_.spawn(drive(this, make_), scope());
    }
    static Task<> drive(State* st, std::function<Task<T>()> make) {
      T v = co_await make();
      st->value.set(std::move(v));
    }
    Signal<std::optional<T>> value;
    std::function<Task<T>()> make_;
    TaskSet tasks_;  // declared last: destroyed first
  };
  std::shared_ptr<State> s_;
};

template <class F>
auto use_resource(F make) {
  using TaskT = std::invoke_result_t<F&>;
  using T = typename std::decay_t<decltype(std::declval<TaskT>().handle().promise().value)>::value_type;
  Scope& s = detail::rendering_scope("use_resource");
  bool fresh = false;
  auto& r = s.hook<Resource<T>>([&] {
    fresh = true;
    Resource<T> res;
    res.s_ = std::make_shared<typename Resource<T>::State>(&s, std::function<Task<T>()>(std::move(make)));
    return res;
  });
  if (fresh) detail::queue_reaction(r.s_);
  return r;
}

}  // namespace ui
