#include "lib/util/actions.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/console.hpp"

#include "cells.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/mark_job.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/timer.hpp"
#include "ui/page.hpp"
#include "ui/scope.hpp"

namespace lib::util {

namespace {

// The row's Manual marking button, switched by a script of its own (not awaited).
void set_manual_button_disabled(const std::string& sid, bool disabled) {
  std::string script = " document.getElementById('bmanual_" + escape_single_quoted(sid) + "').disabled = " +
                       (disabled ? "true" : "false") + "; ";
  (void)ui::eval_on_page(script);
}

// Applies change to every entry with the sid, on a fresh copy of the list.
template <class Change>
void update_entries(SubmissionsSignal& list, const std::string& sid, Change change) {
  change_entries(list, [&](const model::data::ProjectEntries& e) { return e.sid == sid; }, change);
}

// The job that the first entry of the sid holding one holds ("" for none).
std::string held_job(const Submissions& list, const std::string& sid) {
  for (const auto& e : list)
    if (e->sid == sid && !e->job_id.empty()) return e->job_id;
  return {};
}

}  // namespace

std::string current_api_key() {
  auto* config = APP_CONFIG.get();
  if (!config) return {};
  return config->read()->api_key;
}

ui::Task<> call_manual(std::string sid, SubmissionsSignal list) {
  std::string key = current_api_key();
  set_manual_button_disabled(sid, true);
  std::string notice = "<img src='" + std::string(LOADING_ICON_URL) +
                       "' style='width: 36px; height: 36px; margin-right: 0px;'> Doing manual marking please wait...";
  platform::console::out_line("MSG = " + notice);
  notify_perm("warning", notice);

  // No stop of its own: a failed status request is sent again until the job
  // ends or the teacher leaves the screen. A job an entry of the sid holds is
  // paid for already: it is asked about instead of a new one.
  MarkSteps steps;
  steps.job_accepted = [&](const std::string& id) {
    update_entries(list, sid, [&](model::data::ProjectEntries& e) { e.job_id = id; });
  };
  auto job = mark_submission(key, sid, held_job(list.peek(), sid), std::move(steps));
  const MarkResult done = co_await std::move(job);
  const bool marked = done.end == MarkEnd::marked;
  if (marked || done.job_dropped) {
    update_entries(list, sid, [&](model::data::ProjectEntries& e) {
      if (marked) e.data = done.feedback;
      if (e.job_id == done.job) e.job_id.clear();
    });
  }

  // Every ending, failed or not, takes the waiting state away: the timer this
  // re-marking started, the persistent notice, the disabled button. A failure's
  // own notice is shown after the close, so it stays.
  if (done.accepted) stop_timer();
  notify_close();
  switch (done.end) {
    case MarkEnd::marked:
      notify("success", "Submission Marked and feedback synced");
      break;
    case MarkEnd::mark_refused:
      notify("warning", done.message.value_or(""));
      break;
    case MarkEnd::poll_failed:
    case MarkEnd::poll_refused:
      notify_poll_failure(done);
      break;
    case MarkEnd::mark_failed:
      notify("warning", "Network Error occured. Marking stopped.");
      break;
    case MarkEnd::feedback_failed:
      notify("warning", "Marked again, but the feedback could not be fetched. Manual marking fetches it without marking again.");
      break;
  }
  set_manual_button_disabled(sid, false);
}

namespace {

// The last name save sent for each sid whose reply is awaited: the reply of an
// earlier save that comes after it must not put back the name it replaced.
struct NameSaves {
  std::uint64_t sent = 0;
  std::unordered_map<std::string, std::uint64_t> last;
};
NameSaves& name_saves() {
  static NameSaves saves;
  return saves;
}

}  // namespace

ui::Task<> call_save(std::string sid, std::string name, SubmissionsSignal list) {
  std::string key = current_api_key();
  const std::uint64_t mine = ++name_saves().sent;
  name_saves().last[sid] = mine;
  auto save_call = fetch_save(key, sid, name);
  auto saved = co_await std::move(save_call);
  const auto last = name_saves().last.find(sid);
  const bool latest = last != name_saves().last.end() && last->second == mine;
  if (latest) name_saves().last.erase(last);
  if (!saved) {
    platform::console::err_line("fetch_save error: " + debug_form(saved.error()));
    // The field still shows the typed name: say it is not the stored one, unless a later save replaced it.
    if (latest) notify("warning", "Network Error occured. Name not saved.");
    co_return;
  }
  if (saved->code != 0) {
    notify("warning", escape_html(saved->message.value_or("")));
    co_return;
  }
  if (!latest) {
    platform::console::out_line("Name reply for " + sid + " dropped: a later name was sent");
    co_return;
  }
  update_entries(list, sid, [&](model::data::ProjectEntries& e) { e.name = name; });
  notify("success", "Name saved and synced");
}

namespace {

// Whatever the service answers, the entry is gone already: only the request's own lines show.
ui::Task<> delete_on_service(std::string sid) {
  std::string key = current_api_key();
  auto del_call = fetch_del(key, sid);
  (void)co_await std::move(del_call);
}

}  // namespace

void call_delete_local(std::string sid) {
  auto list = ui::find_context<SubmissionsSignal>();
  // The entry leaves the list at the confirmation, so that no run or row action
  // starts a paid request for it while a slow delete is under way.
  Submissions copy = list.peek();
  auto it = std::find_if(copy.begin(), copy.end(), [&](const auto& e) { return e->sid == sid; });
  if (it == copy.end()) return;
  const bool known = (*it)->is_uploaded || (*it)->is_name_saved || (*it)->is_marked;
  std::erase_if(copy, [&](const auto& e) { return e->sid == sid; });
  list.set(std::move(copy));
  if (known) ui::spawn(delete_on_service(std::move(sid)));
}

}  // namespace lib::util
