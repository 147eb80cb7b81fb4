// The marking run: every identified, unmarked entry is marked in list order: a
// marking job, its status polled with the timer running, then the parsed feedback.
#include <chrono>

#include "lib/util/actions.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/timer.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"
#include "view/new/stop_wait.hpp"

namespace view::new_ {

namespace {

using model::data::ProjectEntries;

// How a pass ended: the entry marked, a failed or refused request (the entry is
// left unmarked and the run stops after the pass), or a stop while the service
// was awaited (the entry is left unmarked and the run ends at once).
enum class PassEnd { marked, failed, stopped };

// Runs the job of one pass from the mark request to the feedback.
ui::Task<PassEnd> mark_one(const MarkSignals& s, const PassEntry& pass, const std::string& key, bool& reached_poll,
                           std::string& feedback) {
  using namespace std::chrono_literals;
  auto mark_call = unless_stopped(lib::util::fetch_mark(key, pass.sid), s.stop);
  auto answered = co_await std::move(mark_call);
  if (!answered) {
    set_processing(s.list, pass.id, false);
    co_return PassEnd::stopped;
  }
  auto& mark = *answered;
  if (!mark || mark->code != 0) {
    set_processing(s.list, pass.id, false);
    if (!mark) {
      lib::util::notify("warning", "Network Error occured. Marking stopped.");
    } else {
      lib::util::notify("warning", mark->message ? lib::util::escape_html(*mark->message) : "An unknown error occurred.");
    }
    s.stop.set({true});
    if (!mark) platform::console::err_line("fetch_mark error: " + lib::util::debug_form(mark.error()));
    co_return PassEnd::failed;
  }
  reached_poll = true;
  lib::util::start_timer();

  // A job that never ends is polled only until the teacher stops the run.
  auto poll_call = unless_stopped(lib::util::fetch_poll(key, mark->message.value_or("")), s.stop);
  auto polled = co_await std::move(poll_call);
  if (!polled) {
    lib::util::stop_timer();
    co_return PassEnd::stopped;
  }
  auto& poll = *polled;
  PassEnd end = PassEnd::marked;
  if (!poll) {
    const std::string error = lib::util::debug_form(poll.error());
    platform::console::err_line("fetch_poll error: " + error);
    lib::util::notify("error", "Network error during polling: " + lib::util::escape_html(error));
    end = PassEnd::failed;
    s.stop.set({true});
  } else if (poll->code != 0) {
    lib::util::notify("warning",
                      poll->message ? lib::util::escape_html(*poll->message) : "Polling failed with an unknown error");
    end = PassEnd::failed;
    s.stop.set({true});
  }

  const std::string id = lib::util::feedback_id(pass.sid);
  platform::console::out_line("Fetching Feedback now for " + pass.sid);
  set_progress_value(s.progress, pass.id, 75);
  co_await ui::sleep_for(1500ms);

  auto feedback_call = lib::util::fetch_feedback(id);
  auto text = co_await std::move(feedback_call);
  if (text) {
    feedback = std::move(*text);
  } else {
    platform::console::err_line("fetch_feedback error: " + lib::util::debug_form(text.error()));
  }
  set_progress_value(s.progress, pass.id, 100);
  platform::console::out_line("Feedback set. All is completed");
  lib::util::stop_timer();
  co_return end;
}

}  // namespace

ui::Task<> run_marking(MarkSignals s) {
  using namespace std::chrono_literals;
  const std::string key = lib::util::current_api_key();

  while (!s.stop.peek().value) {
    const ProjectEntries* next = first_entry(s.list.peek(), wants_marking);
    if (!next) break;
    const PassEntry pass = pass_entry(*next);
    announce_pass(s.list, s.progress, pass, 30);

    bool reached_poll = false;
    std::string feedback;
    auto job = mark_one(s, pass, key, reached_poll, feedback);
    const PassEnd end = co_await std::move(job);
    const bool ok = end == PassEnd::marked;

    // A failed or stopped mark request has released its entry already.
    if (reached_poll) {
      lib::util::change_entries(
          s.list, [&](const ProjectEntries& e) { return e.id == pass.id; },
          [&](ProjectEntries& e) {
            e.is_processing = false;
            if (!ok) return;
            e.is_name_saved = true;
            e.is_uploaded = false;
            e.data = feedback;
            e.is_marked = true;
          });
    }

    if (end == PassEnd::stopped) {
      remove_progress(s.progress, pass.id);
      platform::console::out_line("Progress removed");
      // The toolbar's "please wait" notice is answered: the run ends now.
      lib::util::notify_close();
      break;
    }

    co_await ui::sleep_for(2s);
    remove_progress(s.progress, pass.id);
    platform::console::out_line("Progress removed");
    if (ok) lib::util::notify_close();
  }

  lib::util::notify("success",
                    s.stop.peek().value ? "Marking process stopped" : "All recent identified files have been marked");
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
