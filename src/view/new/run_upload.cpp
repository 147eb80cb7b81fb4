// The upload run: every entry not yet on the service is uploaded in list order,
// its progress shown in the footer, and confirmed with "/api/exist".
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/service/upload.hpp"
#include "lib/util/stop_wait.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"

namespace view::new_ {

namespace {

using namespace std::chrono_literals;
using lib::util::UploadProgress;
using model::data::ProjectEntries;
using model::data::SigToolCancel;

struct PairOrStop {
  enum class Kind { pair, end, stop } kind;
  UploadProgress pair{};
};

ui::Task<std::optional<UploadProgress>> receive_one(ui::Receiver<UploadProgress>& rx) { co_return co_await rx.recv(); }

// The next pair, the end of the pairs or a stop, whichever comes first: a transfer
// that stalls must not keep the run from seeing its stop.
ui::Task<PairOrStop> next_pair_or_stop(ui::Receiver<UploadProgress>& rx, const ui::Signal<SigToolCancel>& stop) {
  if (stop.peek().value) co_return PairOrStop{PairOrStop::Kind::stop};
  if (auto pair = rx.try_recv()) co_return PairOrStop{PairOrStop::Kind::pair, *pair};
  auto got = co_await lib::util::unless_stopped(receive_one(rx), stop);
  if (!got) co_return PairOrStop{PairOrStop::Kind::stop};
  if (*got) co_return PairOrStop{PairOrStop::Kind::pair, **got};
  co_return PairOrStop{PairOrStop::Kind::end};
}

std::string project_field(std::string model::data::ProjectFile::*field) {
  auto* project = APP_PROJECT.get();
  if (!project) return {};
  return (*project->read()).*field;  // copied before the lock is released
}

// "/api/exist" after the transfer: on code 0 the entry counts as uploaded and is
// released (true); any other outcome leaves it marked as processing until the end
// of the run.
ui::Task<bool> confirm_upload(const UploadSignals& s, const PassEntry& pass, const std::string& key) {
  auto call = lib::util::post_json<lib::util::BaseResp>(lib::util::service_url("/api/exist"), key,
                                                        lib::util::ExistReq{pass.sid});
  auto reply = co_await std::move(call);
  if (!reply) {
    lib::util::notify("warning", "Unexpected issue arise while uploading");
    platform::console::err_line("fetch_ident error: " + lib::util::debug_form(reply.error()));
    co_return false;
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
    co_return true;
  }
  lib::util::notify("warning", lib::util::escape_html(reply->message.value_or("")));
  co_return false;
}

// What every upload pass sends besides the entry.
struct UploadTarget {
  std::string key;
  std::string class_id;
  std::string ass_id;
};

// One pass: the transfer with its progress in the footer, then the confirmation.
// held: the entries this run holds processing. False: a stop during the transfer
// ends the run now.
ui::Task<bool> upload_pass(const UploadSignals& s, const PassEntry& pass, const UploadTarget& target,
                           std::unordered_set<std::string>& held) {
  held.insert(pass.id);
  nlohmann::json payload = {
      {"ass_id", target.ass_id}, {"att_id", pass.id}, {"class_id", target.class_id}, {"sid", pass.sid}};
  lib::util::UploadStop transfer_stop;
  auto rx = lib::util::upload_with_progress(pass.path, lib::util::service_url("/api/upload"), target.key,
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
    held.erase(pass.id);
    co_return false;
  }

  auto confirm = confirm_upload(s, pass, target.key);
  if (co_await std::move(confirm)) held.erase(pass.id);
  remove_progress(s.progress, pass.id);
  platform::console::out_line("Waiting for 3 secs");
  co_await ui::sleep_for(3s);
  co_return true;
}

}  // namespace

ui::Task<> run_batch_upload(UploadSignals s) {
  const UploadTarget target{lib::util::current_api_key(), project_field(&model::data::ProjectFile::class_id),
                            project_field(&model::data::ProjectFile::id)};
  // The entries this run marked as processing and has not released yet: the end
  // of the run releases these and no others, which may be another run's.
  std::unordered_set<std::string> held;
  auto passes = each_pass(s, wants_upload, std::nullopt,
                          [&](const PassEntry& pass) { return upload_pass(s, pass, target, held); });
  co_await std::move(passes);

  lib::util::notify("success", s.stop.peek().value ? "Upload stopped" : "All recent files have been uploaded");
  lib::util::change_entries(
      s.list, [&](const ProjectEntries& e) { return held.contains(e.id); },
      [](ProjectEntries& e) { e.is_processing = false; });
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
