// Cooperative tasks of the component layer: C++20 coroutines on the main thread.
//
//   ui::Task<int> answer() { co_await ui::sleep_for(10ms); co_return 42; }
//   ui::Task<> run() { int v = co_await answer(); ... }
//
// A Task is lazy: it starts when it is awaited or handed to a TaskSet (a scope's
// spawn, or a detached root task). Destroying a Task destroys its coroutine frame
// at its suspension point; the frame destroys the awaiter it was suspended in,
// and every leaf awaitable (sleep, request, channel receive, page evaluation)
// cancels its pending work in its destructor, so a late result is dropped.
#pragma once

#include <coroutine>
#include <cstdio>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "ui/loop.hpp"

namespace ui {

template <class T = void>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  std::function<void()> on_done;  // set for tasks owned by a TaskSet

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      PromiseBase& p = h.promise();
      if (p.continuation) return p.continuation;
      // Owned root task: the owner destroys the frame; move the callback out first
      // because it lives in the frame it is about to destroy.
      auto done = std::move(p.on_done);
      if (done) done();
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return h_ && h_.done(); }
  Handle handle() const { return h_; }
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting a task runs it as a child of the awaiting coroutine.
  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle h;
      bool await_ready() noexcept { return !h || h.done(); }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        h.promise().continuation = caller;
        return h;
      }
      T await_resume() {
        auto& p = h.promise();
        if (p.error) std::rethrow_exception(p.error);
        if constexpr (!std::is_void_v<T>) return std::move(*p.value);
      }
    };
    return Awaiter{h_};
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Owns running root tasks. Destroying the set (a scope unmounting) destroys every
// task still running at its suspension point. A finished task removes itself.
class TaskSet {
 public:
  TaskSet() : alive_(std::make_shared<bool>(true)) {}
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;
  ~TaskSet() { clear(); }

  // Starts the task at once (it runs until its first suspension point), under the
  // given scope (default: the current one), which its leaf awaits restore.
  void spawn(Task<void> task, Scope* scope);
  void spawn(Task<void> task) { spawn(std::move(task), current_scope()); }

  // Destroys every task that is still running.
  void clear();

  std::size_t size() const { return tasks_.size(); }

 private:
  std::list<Task<void>> tasks_;
  std::shared_ptr<bool> alive_;
};

inline void TaskSet::spawn(Task<void> task, Scope* scope) {
  if (!task.valid()) return;
  auto it = tasks_.insert(tasks_.end(), std::move(task));
  auto h = it->handle();
  std::weak_ptr<bool> alive = alive_;
  h.promise().on_done = [this, it, alive] {
    if (alive.expired()) return;
    if (it->handle().promise().error) {
      try {
        std::rethrow_exception(it->handle().promise().error);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "task failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "task failed\n");
      }
    }
    tasks_.erase(it);
  };
  ScopeGuard g(scope);
  h.resume();
}

inline void TaskSet::clear() {
  // Move out first: destroying a frame may run destructors that spawn or clear.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  tasks.clear();
}

// Tasks that live as long as the process (the upload transfer's waiter, tests).
inline TaskSet& detached_tasks() {
  static TaskSet* set = new TaskSet();  // never destroyed: outlives every static
  return *set;
}

}  // namespace ui
