// The upload run: every entry not yet on the service is uploaded in list order,
// its progress shown in the footer, and confirmed with "/api/exist".
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/service/upload.hpp"
#include "platform/console.hpp"
#include "ui/loop.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"

namespace view::new_ {

namespace {

using namespace std::chrono_literals;
using lib::util::UploadProgress;
using model::data::ProjectEntries;
using model::data::SigToolCancel;

// One wake-up of a waiting task, fired by the first of several sources. The task
// resumes at the next main-loop turn, never inside the code that fired it.
class Wake : public std::enable_shared_from_this<Wake> {
 public:
  void fire() {
    if (fired_) return;
    fired_ = true;
    if (!waiter_.handle) return;
    ui::post_main([weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || !self->waiter_.handle) return;  // the waiting task is gone
      std::exchange(self->waiter_, {}).resume();
    });
  }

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

// Fires the wake when the stop signal is written with a stop.
class StopWatch final : public ui::Observer {
 public:
  StopWatch(std::weak_ptr<Wake> wake, ui::Signal<SigToolCancel> stop) : wake_(std::move(wake)), stop_(std::move(stop)) {}

  static std::shared_ptr<StopWatch> watch(std::weak_ptr<Wake> wake, const ui::Signal<SigToolCancel>& stop) {
    auto w = std::make_shared<StopWatch>(std::move(wake), stop);
    ui::ObserverGuard subscribe(w.get());
    (void)stop.read();
    return w;
  }

  void invalidate() override {
    if (!stop_.peek().value) return;
    if (auto wake = wake_.lock()) wake->fire();
  }

 private:
  std::weak_ptr<Wake> wake_;
  ui::Signal<SigToolCancel> stop_;
};

struct PairOrStop {
  enum class Kind { pair, end, stop } kind;
  UploadProgress pair{};
};

ui::Task<> receive_one(ui::Receiver<UploadProgress>& rx, std::optional<std::optional<UploadProgress>>& got,
                       std::shared_ptr<Wake> wake) {
  got.emplace(co_await rx.recv());
  wake->fire();
}

// The next pair, the end of the pairs or a stop, whichever comes first: a transfer
// that stalls must not keep the run from seeing its stop.
ui::Task<PairOrStop> next_pair_or_stop(ui::Receiver<UploadProgress>& rx, const ui::Signal<SigToolCancel>& stop) {
  if (stop.peek().value) co_return PairOrStop{PairOrStop::Kind::stop};
  if (auto pair = rx.try_recv()) co_return PairOrStop{PairOrStop::Kind::pair, *pair};

  auto wake = std::make_shared<Wake>();
  std::optional<std::optional<UploadProgress>> got;
  ui::TaskSet receiving;  // destroyed on a stop, which cancels the receive
  receiving.spawn(receive_one(rx, got, wake), ui::current_scope());
  auto watch = StopWatch::watch(wake, stop);
  co_await wake->wait();
  if (got) {
    if (*got) co_return PairOrStop{PairOrStop::Kind::pair, **got};
    co_return PairOrStop{PairOrStop::Kind::end};
  }
  co_return PairOrStop{PairOrStop::Kind::stop};
}

std::string project_field(std::string model::data::ProjectFile::*field) {
  auto* project = APP_PROJECT.get();
  if (!project) return {};
  return (*project->read()).*field;  // copied before the lock is released
}

// "/api/exist" after the transfer: on code 0 the entry counts as uploaded; any
// other outcome leaves it marked as processing until the end of the run.
ui::Task<> confirm_upload(const UploadSignals& s, const PassEntry& pass, const std::string& key) {
  auto call = lib::util::post_json<lib::util::BaseResp>(lib::util::service_url("/api/exist"), key,
                                                        lib::util::ExistReq{pass.sid});
  auto reply = co_await std::move(call);
  if (!reply) {
    lib::util::notify("warning", "Unexpected issue arise while uploading");
    platform::console::err_line("fetch_ident error: " + lib::util::debug_form(reply.error()));
    co_return;
  }
  platform::console::out_line("exist check " + pass.sid + " " + std::to_string(reply->code) +
                              " msg=" + model::json::console(reply->message));
  if (reply->code == 0) {
    lib::util::change_entries(
        s.list, [&](const ProjectEntries& e) { return e.id == pass.id; },
        [](ProjectEntries& e) {
          e.is_processing = false;
          e.is_new = false;
          e.is_uploaded = true;
        });
  } else {
    lib::util::notify("warning", lib::util::escape_html(reply->message.value_or("")));
  }
}

}  // namespace

ui::Task<> run_batch_upload(UploadSignals s) {
  const std::string class_id = project_field(&model::data::ProjectFile::class_id);
  const std::string ass_id = project_field(&model::data::ProjectFile::id);
  const std::string key = lib::util::current_api_key();

  while (!s.stop.peek().value) {
    const ProjectEntries* next = first_entry(s.list.peek(), wants_upload);
    if (!next) break;
    const PassEntry pass = pass_entry(*next);
    set_processing(s.list, pass.id, true);

    nlohmann::json payload = {{"ass_id", ass_id}, {"att_id", pass.id}, {"class_id", class_id}, {"sid", pass.sid}};
    lib::util::UploadStop transfer_stop;
    auto rx = lib::util::upload_with_progress(pass.path, lib::util::service_url("/api/upload"), key,
                                              std::move(payload), transfer_stop);
    bool stopped = false;
    while (true) {
      auto wait = next_pair_or_stop(rx, s.stop);
      PairOrStop got = co_await std::move(wait);
      if (got.kind == PairOrStop::Kind::end) break;
      if (got.kind == PairOrStop::Kind::stop) {
        stopped = true;
        break;
      }
      auto [sent, total] = got.pair;
      // A total of 0 leaves the map as it is.
      if (total == 0) continue;
      double percent = std::min(static_cast<double>(sent) / static_cast<double>(total) * 100.0, 100.0);
      put_progress(s.progress, pass.id, {pass.file_name, percent});
    }
    if (stopped || s.stop.peek().value) {
      // The item keeps its last value; the transfer is ended rather than left to
      // hang on a service that may never answer.
      transfer_stop.request();
      set_processing(s.list, pass.id, false);
      break;
    }

    auto confirm = confirm_upload(s, pass, key);
    co_await std::move(confirm);
    remove_progress(s.progress, pass.id);
    platform::console::out_line("Waiting for 3 secs");
    co_await ui::sleep_for(3s);
  }

  lib::util::notify("success", s.stop.peek().value ? "Upload stopped" : "All recent files have been uploaded");
  lib::util::change_entries(
      s.list, [](const ProjectEntries& e) { return e.is_processing; },
      [](ProjectEntries& e) { e.is_processing = false; });
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
