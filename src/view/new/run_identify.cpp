// The identify run: the service names the student of every uploaded entry, in list
// order; each entry it handles becomes name-saved, ready for marking.
#include <chrono>

#include "lib/util/actions.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"
#include "lib/util/stop_wait.hpp"

namespace view::new_ {

using model::data::ProjectEntries;

ui::Task<> run_identify(IdentifySignals s) {
  using namespace std::chrono_literals;
  const std::string key = lib::util::current_api_key();

  while (!s.stop.peek().value) {
    const ProjectEntries* next = first_entry(s.list.peek(), wants_identify);
    if (!next) break;
    const PassEntry pass = pass_entry(*next);
    announce_pass(s.list, s.progress, pass, 99);

    bool failed = false;
    std::string name;
    bool found = false;
    auto call = lib::util::unless_stopped(lib::util::fetch_ident(key, pass.sid), s.stop);
    auto answered = co_await std::move(call);
    if (!answered) {
      // Stopped while waiting for the service: the entry goes back as it was.
      set_processing(s.list, pass.id, false);
      remove_progress(s.progress, pass.id);
      break;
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
  }

  lib::util::notify("success",
                    s.stop.peek().value ? "Identification stopped" : "All recent uploaded files have been identified");
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
