// Signals: reactive values of the main thread.
//
//   ui::Signal<int> count = ui::use_signal([] { return 0; });   // in a component
//   int n = count.read();        // subscribes the running render or effect
//   int m = count.peek();        // no subscription
//   count.set(n + 1);            // schedules one batched re-render of every reader
//   rows.with_mut([](auto& v) { v.push_back(1); });             // change in place
//
// A Signal is a cheap copyable handle; the value lives as long as any handle.
// After the component that created it is gone, reads still return the last value
// and writes only change the value: no reader is left to render.
// A reference returned by read() or peek() is valid until the next write.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

// Something that re-runs when a signal it read changes: a component's render, an
// effect, a resource.
class Observer : public std::enable_shared_from_this<Observer> {
 public:
  virtual ~Observer() = default;
  // A signal read during the current run changed. Must only schedule work.
  virtual void invalidate() = 0;
  unsigned long run_count() const { return runs_; }

 private:
  friend class ObserverGuard;
  unsigned long runs_ = 0;
};

// Makes `observer` the one that signal reads subscribe for its lifetime (a new run:
// subscriptions of earlier runs lapse). Null: reads subscribe nothing.
class ObserverGuard {
 public:
  explicit ObserverGuard(Observer* observer);
  ~ObserverGuard();
  ObserverGuard(const ObserverGuard&) = delete;
  ObserverGuard& operator=(const ObserverGuard&) = delete;

 private:
  Observer* prev_;
};

Observer* current_observer();

namespace detail {
class SignalCore {
 public:
  void track();   // subscribe the current observer
  void notify();  // invalidate every live subscriber of its current run

 private:
  struct Sub {
    Observer* raw;
    std::weak_ptr<Observer> weak;
    unsigned long run;
  };
  std::vector<Sub> subs_;
  std::size_t prune_at_ = 8;
};

template <class T>
struct SignalState {
  template <class... A>
  explicit SignalState(A&&... a) : value(std::forward<A>(a)...) {}
  SignalCore core;
  T value;
};
}  // namespace detail

template <class T>
class Signal {
 public:
  // A standalone signal; components normally make theirs with ui::use_signal.
  Signal() : s_(std::make_shared<detail::SignalState<T>>()) {}
  explicit Signal(T initial) : s_(std::make_shared<detail::SignalState<T>>(std::move(initial))) {}

  const T& read() const {
    s_->core.track();
    return s_->value;
  }
  const T& operator()() const { return read(); }
  const T& peek() const { return s_->value; }

  void set(T v) const {
    s_->value = std::move(v);
    s_->core.notify();
  }
  // Changes the value in place: f(T&).
  template <class F>
  void with_mut(F&& f) const {
    std::forward<F>(f)(s_->value);
    s_->core.notify();
  }
  // New value from the old one: f(const T&) -> T.
  template <class F>
  void update(F&& f) const {
    set(std::forward<F>(f)(std::as_const(s_->value)));
  }

  // Two handles of the same signal.
  friend bool operator==(const Signal& a, const Signal& b) { return a.s_ == b.s_; }

 private:
  std::shared_ptr<detail::SignalState<T>> s_;
};

}  // namespace ui
