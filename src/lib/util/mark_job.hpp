// One marking job of a submission: the mark request, its status polled with the
// timer running, then the parsed feedback. A row's re-marking and the marking run
// both take it and answer its result with their own notices.
//
//   auto job = lib::util::mark_submission(key, sid, {.stop = s.stop});
//   lib::util::MarkResult done = co_await std::move(job);
//   if (done.accepted) lib::util::stop_timer();     // the caller ends the timer
//   if (done.end == lib::util::MarkEnd::marked) ... done.feedback ...
//
// A failed request's console line ("fetch_mark error: ", "fetch_poll error: ",
// "fetch_feedback error: ") is printed here; notices are the caller's.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/data.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace lib::util {

enum class MarkEnd {
  marked,        // the feedback was fetched (empty when that fetch failed)
  mark_failed,   // the mark request got no answer
  mark_refused,  // the service refused the job
  poll_failed,   // the status request got no answer
  poll_refused,  // the service reported the job as failed
  stopped,       // the stop came while the mark or status request was awaited
};

struct MarkResult {
  MarkEnd end = MarkEnd::marked;
  // The service took the job: the timer was started and runs until the caller
  // stops it.
  bool accepted = false;
  // The service's message with a refusal, escaped for a notice.
  std::optional<std::string> message;
  // The debug form of the failed request's error.
  std::string error;
  std::string feedback;
};

struct MarkSteps {
  // Seen while the mark and status requests are awaited: a stop drops the
  // request and ends the job at once. None: the job is not stoppable.
  std::optional<ui::Signal<model::data::SigToolCancelMark>> stop;
  // The feedback is fetched after a failed or refused poll too.
  bool feedback_after_failed_poll = false;
  // Awaited before the feedback is fetched, with the result so far.
  std::function<ui::Task<>(const MarkResult&)> before_feedback;
};

ui::Task<MarkResult> mark_submission(std::string key, std::string sid, MarkSteps steps);

// The notice of a failed or refused poll.
void notify_poll_failure(const MarkResult& result);

}  // namespace lib::util
