// Unbounded channels: any thread sends, a task on the main thread receives.
//
//   auto [tx, rx] = ui::make_channel<int>();
//   tx.send(1);                       // from any thread
//   std::optional<int> v = co_await rx.recv();   // nullopt once every sender is gone
//
// Dropping the Receiver makes later sends return false; dropping every Sender
// ends the channel after the values already queued. Destroying a task that is
// waiting in recv() cancels the wait.
#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ui/loop.hpp"

namespace ui {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mu;
  std::deque<T> queue;
  int senders = 0;
  bool receiver_alive = true;
  bool closed = false;  // closed explicitly by a sender
  // The waiting receiver, if any; a generation counter tells a stale wake-up apart.
  Resumption waiter;
  unsigned long wait_gen = 0;
  bool wake_posted = false;

  bool ended_locked() const { return closed || senders == 0; }
};

// Resumes the waiting receiver at the next main-loop turn, unless a wake-up is on
// its way already or the wait is cancelled before it runs. Called with st->mu held.
template <class T>
void post_wake_locked(const std::shared_ptr<ChannelState<T>>& st) {
  if (!st->waiter.handle || st->wake_posted) return;
  st->wake_posted = true;
  post_main([st, gen = st->wait_gen] {
    Resumption waiter;
    {
      std::lock_guard lk(st->mu);
      if (st->wait_gen != gen || !st->waiter.handle) return;  // the wait was cancelled
      waiter = std::exchange(st->waiter, {});
      st->wake_posted = false;
    }
    waiter.resume();
  });
}
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {
    if (st_) {
      std::lock_guard lk(st_->mu);
      ++st_->senders;
    }
  }
  Sender(const Sender& o) : Sender(o.st_) {}
  Sender(Sender&& o) noexcept : st_(std::move(o.st_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(st_, o.st_);
    return *this;
  }
  ~Sender() { drop(); }

  // Queues v; false when the receiver is gone or the channel was closed.
  bool send(T v) {
    if (!st_) return false;
    std::lock_guard lk(st_->mu);
    if (!st_->receiver_alive || st_->closed) return false;
    st_->queue.push_back(std::move(v));
    detail::post_wake_locked(st_);
    return true;
  }

  // Ends the channel for the receiver (after the queued values), for every sender.
  void close() {
    if (!st_) return;
    std::lock_guard lk(st_->mu);
    st_->closed = true;
    detail::post_wake_locked(st_);
  }

  bool receiver_alive() const {
    if (!st_) return false;
    std::lock_guard lk(st_->mu);
    return st_->receiver_alive;
  }

 private:
  void drop() {
    if (!st_) return;
    {
      std::lock_guard lk(st_->mu);
      if (--st_->senders == 0) detail::post_wake_locked(st_);
    }
    st_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> st) : st_(std::move(st)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      drop();
      st_ = std::move(o.st_);
    }
    return *this;
  }
  ~Receiver() { drop(); }

  // Takes a queued value without waiting.
  std::optional<T> try_recv() {
    if (!st_) return std::nullopt;
    std::lock_guard lk(st_->mu);
    if (st_->queue.empty()) return std::nullopt;
    T v = std::move(st_->queue.front());
    st_->queue.pop_front();
    return v;
  }

  // Awaitable: the next value, or nullopt once the channel has ended.
  auto recv() {
    struct Awaiter {
      std::shared_ptr<detail::ChannelState<T>> st;
      bool suspended = false;
      bool await_ready() {
        if (!st) return true;
        std::lock_guard lk(st->mu);
        return !st->queue.empty() || st->ended_locked();
      }
      void await_suspend(std::coroutine_handle<> h) {
        std::lock_guard lk(st->mu);
        st->waiter = Resumption::capture(h);
        st->wake_posted = false;
        ++st->wait_gen;
        suspended = true;
        // A value or an end may have raced in between ready and suspend.
        if (!st->queue.empty() || st->ended_locked()) detail::post_wake_locked(st);
      }
      std::optional<T> await_resume() {
        suspended = false;
        if (!st) return std::nullopt;
        std::lock_guard lk(st->mu);
        if (st->queue.empty()) return std::nullopt;
        T v = std::move(st->queue.front());
        st->queue.pop_front();
        return v;
      }
      ~Awaiter() {
        if (!suspended || !st) return;
        // Destroyed while waiting: the task was dropped. Forget the waiter.
        std::lock_guard lk(st->mu);
        st->waiter = {};
        st->wake_posted = false;
        ++st->wait_gen;
      }
    };
    return Awaiter{st_};
  }

  bool valid() const { return static_cast<bool>(st_); }

 private:
  void drop() {
    if (!st_) return;
    {
      std::lock_guard lk(st_->mu);
      st_->receiver_alive = false;
      st_->queue.clear();
    }
    st_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> st_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto st = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(st), Receiver<T>(st)};
}

}  // namespace ui
