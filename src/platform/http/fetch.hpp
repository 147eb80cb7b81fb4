// A request as an awaitable of the task runtime:
//
//   Result<Response> r = co_await platform::http::fetch(client, std::move(request));
//
// The awaiting task resumes on the main thread under the scope it was suspended in.
// Destroying the task while it waits abandons the request: the transfer is removed
// from the client and a late reply is dropped.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "platform/http/client.hpp"
#include "ui/loop.hpp"

namespace platform::http {

class FetchAwaiter {
 public:
  FetchAwaiter(Client& client, Request request) : client_(&client), request_(std::move(request)) {}
  FetchAwaiter(FetchAwaiter&&) = default;
  FetchAwaiter(const FetchAwaiter&) = delete;

  ~FetchAwaiter() {
    if (state_ && !state_->result) {
      state_->abandoned = true;
      client_->cancel(state_->id);
    }
  }

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<State>();
    state_->resumption = ui::Resumption::capture(h);
    std::weak_ptr<State> weak = state_;
    state_->id = client_->start(std::move(request_), [weak](Result<Response> r) {
      auto boxed = std::make_shared<Result<Response>>(std::move(r));
      ui::post_main([weak, boxed] {
        auto st = weak.lock();
        if (!st || st->abandoned || st->result) return;
        st->result.emplace(std::move(*boxed));
        st->resumption.resume();
      });
    });
  }

  Result<Response> await_resume() { return std::move(*state_->result); }

 private:
  struct State {
    ui::Resumption resumption;
    std::uint64_t id = 0;
    bool abandoned = false;
    std::optional<Result<Response>> result;
  };
  Client* client_;
  Request request_;
  std::shared_ptr<State> state_;
};

inline FetchAwaiter fetch(Client& client, Request request) { return FetchAwaiter(client, std::move(request)); }

}  // namespace platform::http
