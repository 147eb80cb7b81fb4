// The marking run: every identified, unmarked entry is marked in list order: a
// marking job, its status polled with the timer running, then the parsed feedback.
#include <chrono>

#include "lib/util/actions.hpp"
#include "lib/util/mark_job.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/stop_wait.hpp"
#include "lib/util/timer.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"
#include "view/new/run_steps.hpp"

namespace view::new_ {

namespace {

using model::data::ProjectEntries;

using lib::util::MarkEnd;
using lib::util::MarkResult;

// The pause before the feedback: a failed or refused poll stops the run after
// this pass, and the feedback is fetched all the same.
ui::Task<> before_feedback(const MarkSignals& s, const PassEntry& pass, const MarkResult& polled) {
  using namespace std::chrono_literals;
  if (polled.end != MarkEnd::marked) {
    lib::util::notify_poll_failure(polled);
    s.stop.set({true});
  }
  platform::console::out_line("Fetching Feedback now for " + pass.sid);
  set_progress_value(s.progress, pass.id, 75);
  co_await ui::sleep_for(1500ms);
}

// The job's id stays with the entry from the moment the service takes it, so
// that a Save writes it and a later pass asks about the job instead of paying again.
void keep_job(const MarkSignals& s, const std::string& id, const std::string& job) {
  lib::util::change_entries(
      s.list, [&](const ProjectEntries& e) { return e.id == id; }, [&](ProjectEntries& e) { e.job_id = job; });
}

// Runs the job of one pass from the mark request (or the job the entry holds)
// to the feedback. A failed or refused request leaves the entry unmarked and
// stops the run after the pass. A stop meanwhile waits for the job: the service
// may have charged for it. A status request that failed is sent again after the
// pause, unless a stop came before it or during the pause: a network that is
// down never holds up a stop, and the entry keeps its job for the next run.
ui::Task<MarkResult> mark_one(const MarkSignals& s, const PassEntry& pass, const std::string& key) {
  using namespace std::chrono_literals;
  auto job = lib::util::mark_submission(
      key, pass.sid, pass.job_id,
      {.feedback_after_failed_poll = true,
       .job_accepted = [&](const std::string& id) { keep_job(s, pass.id, id); },
       .before_feedback = [&](const MarkResult& polled) { return before_feedback(s, pass, polled); },
       .pause_after_poll_failure = [&] { return lib::util::pause_unless_stopped(10s, s.stop); }});
  MarkResult done = co_await std::move(job);
  if (!done.accepted) {
    set_processing(s.list, pass.id, false);
    if (done.end == MarkEnd::mark_failed) {
      lib::util::notify("warning", "Network Error occured. Marking stopped.");
    } else {
      lib::util::notify("warning", done.message.value_or("An unknown error occurred."));
    }
    s.stop.set({true});
    co_return done;
  }
  set_progress_value(s.progress, pass.id, 100);
  platform::console::out_line("Feedback set. All is completed");
  lib::util::stop_timer();
  if (done.end == MarkEnd::feedback_failed) {
    lib::util::notify("warning", "Feedback could not be fetched. The next marking run fetches it without marking again.");
    s.stop.set({true});
  }
  co_return done;
}

// One pass: the job, then the entry released (marked with its feedback when the
// job ended so, its job id kept while the job may still give it), the pause,
// and the progress item removed.
ui::Task<bool> mark_pass(const MarkSignals& s, const PassEntry& pass, const std::string& key) {
  using namespace std::chrono_literals;
  auto job = mark_one(s, pass, key);
  const MarkResult done = co_await std::move(job);
  const bool ok = done.end == MarkEnd::marked;

  // A failed or refused mark request has released its entry already.
  if (done.accepted) {
    lib::util::change_entries(
        s.list, [&](const ProjectEntries& e) { return e.id == pass.id; },
        [&](ProjectEntries& e) {
          e.is_processing = false;
          if ((ok || done.job_dropped) && e.job_id == done.job) e.job_id.clear();
          if (!ok) return;
          e.is_name_saved = true;
          e.is_uploaded = false;
          e.data = done.feedback;
          e.is_marked = true;
        });
  }

  co_await ui::sleep_for(2s);
  remove_progress(s.progress, pass.id);
  platform::console::out_line("Progress removed");
  if (ok) lib::util::notify_close();
  co_return true;
}

}  // namespace

ui::Task<> run_marking(MarkSignals s) {
  const std::string key = lib::util::current_api_key();
  auto passes = each_pass(s, wants_marking, 30.0, [&](const PassEntry& pass) { return mark_pass(s, pass, key); });
  co_await std::move(passes);

  lib::util::notify("success",
                    s.stop.peek().value ? "Marking process stopped" : "All recent identified files have been marked");
  s.busy.set({false});
  s.stop.set({false});
}

}  // namespace view::new_
