// One marking job of a submission: the mark request, its status polled with the
// timer running, then the parsed feedback. A row's re-marking and the marking run
// both take it and answer its result with their own notices.
//
//   lib::util::MarkSteps steps;
//   steps.job_accepted = [&](const std::string& job) { ... keep it with the entry ... };
//   auto job = lib::util::mark_submission(key, sid, entry.job_id, std::move(steps));
//   lib::util::MarkResult done = co_await std::move(job);
//   if (done.accepted) lib::util::stop_timer();     // the caller ends the timer
//   if (done.end == lib::util::MarkEnd::marked) ... done.feedback ...
//   if (done.end == lib::util::MarkEnd::marked || done.job_dropped) ... forget done.job ...
//
// Once the mark request is sent, the service may have started a job and charged
// for it: the job then runs to its end, polled for as long as it takes, so that
// its feedback is not lost. The caller keeps the job's id with its entries from
// job_accepted on, and hands a kept id back as held_job: that job is asked about
// and no mark request is sent, so a job is paid for once. A status request that
// fails in transport, with a status from 500 to 599, 408 or 429, or with a reply
// that does not decode leaves the job's state unknown: it is sent again after
// the pause. Only a refusal, another status from 400 to 499 (both drop the job:
// asking again would be no use), a request that cannot be built, the caller's
// pause answering false, or dropping the awaiting task ends the job sooner.
//
// The feedback counts only when its text is a JSON object: an error page or a
// portal's login page in its place, or a failed fetch, ends the job as
// feedback_failed, and the job, done at the service, is worth asking about again.
//
// A failed request's console line ("fetch_mark error: ", "fetch_poll error: ",
// "fetch_feedback error: ") is printed here. Notices are the caller's, except the
// "error" notice of the job's first failed status request when the job goes on.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/task.hpp"

namespace lib::util {

enum class MarkEnd {
  marked,           // the feedback was fetched
  mark_failed,      // the mark request got no answer
  mark_refused,     // the service refused the job
  poll_failed,      // the status request got no answer
  poll_refused,     // the service reported the job as failed
  feedback_failed,  // the job is done, but no feedback came with its fetch
};

struct MarkResult {
  MarkEnd end = MarkEnd::marked;
  // The service took the job (or a held job was asked about): the timer was
  // started and runs until the caller stops it.
  bool accepted = false;
  // The job asked about; empty when none was accepted.
  std::string job;
  // The service will not finish the job: refused, or its status answered with a
  // status from 400 to 499 other than 408 and 429. Its id is of no more use.
  bool job_dropped = false;
  // The service's message with a refusal, escaped for a notice.
  std::optional<std::string> message;
  // The debug form of the failed request's error.
  std::string error;
  // The "error" notice of a failed status request was shown while the job went on.
  bool poll_error_shown = false;
  std::string feedback;
};

struct MarkSteps {
  // The feedback is fetched after a failed or refused poll too.
  bool feedback_after_failed_poll = false;
  // Called with the job's id the moment the service accepts the mark request.
  std::function<void(const std::string&)> job_accepted;
  // Awaited before the feedback is fetched, with the result so far.
  std::function<ui::Task<>(const MarkResult&)> before_feedback;
  // The pause after a failed status request that is worth sending again; false
  // ends the job as poll_failed. Without it: 10 seconds, then the job is asked again.
  std::function<ui::Task<bool>()> pause_after_poll_failure;
};

// held_job: the id of a job the service accepted earlier for the sid ("" for none).
ui::Task<MarkResult> mark_submission(std::string key, std::string sid, std::string held_job, MarkSteps steps);

// The notice of a failed or refused poll; none for a failure whose notice was
// shown while the job went on.
void notify_poll_failure(const MarkResult& result);

}  // namespace lib::util
