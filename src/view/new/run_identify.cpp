// The identify run: the service names the student of every uploaded entry, in list
// order; each entry it handles becomes name-saved, ready for marking.
#include <chrono>

#include "lib/util/actions.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/stop_wait.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"

namespace view::new_ {

using model::data::ProjectEntries;

namespace {

// One pass: the service names the entry's student, and the entry is released
// (name-saved unless the request failed). False: a stop while the service was
// awaited ends the run now.
ui::Task<bool> identify_pass(const IdentifySignals& s, const PassEntry& pass, const std::string& key) {
  using namespace std::chrono_literals;
  bool failed = false;
  std::string name;
  bool found = false;
  auto call = lib::util::unless_stopped(lib::util::fetch_ident(key, pass.sid), s.stop);
  auto answered = co_await std::move(call);
  if (!answered) {
    // Stopped while waiting for the service: the entry goes back as it was.
    set_processing(s.list, pass.id, false);
    remove_progress(s.progress, pass.id);
    co_return false;
  }
  auto& reply = *answered;
  if (!reply) {
    failed = true;
    s.stop.set({true});
    lib::util::notify("warning", "Unexpected issue arise while identifying");
    platform::console::err_line("fetch_ident error: " + lib::util::debug_form(reply.error()));
  } else if (reply->code == 0 && reply->result) {
    name = *reply->result;
    found = reply->is_found;
  }

  lib::util::change_entries(
      s.list, [&](const ProjectEntries& e) { return e.id == pass.id; },
      [&](ProjectEntries& e) {
        e.is_processing = false;
        if (failed) return;
        e.is_name_saved = true;
        e.is_uploaded = false;
        if (!name.empty()) {
          e.name = name;
          e.is_auto_name = found;
        } else {
          e.is_auto_name = false;
        }
      });

  co_await ui::sleep_for(1500ms);
  remove_progress(s.progress, pass.id);
  platform::console::out_line("Progress renoved");
  co_return true;
}

}  // namespace

ui::Task<> run_identify(IdentifySignals s) {
  const std::string key = lib::util::current_api_key();
  auto passes = each_pass(s, wants_identify, 99.0, [&](const PassEntry& pass) { return identify_pass(s, pass, key); });
  co_await std::move(passes);

  lib::util::notify("success",
                    s.stop.peek().value ? "Identification stopped" : "All recent uploaded files have been identified");
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
