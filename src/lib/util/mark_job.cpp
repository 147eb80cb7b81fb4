#include "lib/util/mark_job.hpp"

#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/stop_wait.hpp"
#include "lib/util/timer.hpp"
#include "platform/console.hpp"

namespace lib::util {

namespace {

// The work's result, or nothing when the steps' stop came first.
template <class T>
ui::Task<std::optional<T>> unless_steps_stopped(ui::Task<T> work, const MarkSteps& steps) {
  if (!steps.stop) co_return co_await std::move(work);
  co_return co_await unless_stopped(std::move(work), *steps.stop);
}

std::optional<std::string> escaped(const std::optional<std::string>& message) {
  if (!message) return std::nullopt;
  return escape_html(*message);
}

// True for a reply with code 0; otherwise the failed request (its console line
// printed) or the refusal is recorded in result as the job's end.
template <class Reply>
bool succeeded(const Reply& reply, MarkResult& result, MarkEnd failed, MarkEnd refused, const char* request) {
  if (!reply) {
    result.end = failed;
    result.error = debug_form(reply.error());
    platform::console::err_line(std::string(request) + " error: " + result.error);
    return false;
  }
  if (reply->code != 0) {
    result.end = refused;
    result.message = escaped(reply->message);
    return false;
  }
  return true;
}

}  // namespace

ui::Task<MarkResult> mark_submission(std::string key, std::string sid, MarkSteps steps) {
  MarkResult result;
  auto mark_call = unless_steps_stopped(fetch_mark(key, sid), steps);
  auto answered = co_await std::move(mark_call);
  if (!answered) {
    result.end = MarkEnd::stopped;
    co_return result;
  }
  if (!succeeded(*answered, result, MarkEnd::mark_failed, MarkEnd::mark_refused, "fetch_mark")) co_return result;
  start_timer();
  result.accepted = true;

  // A job that never ends is polled only until a stop.
  auto poll_call = unless_steps_stopped(fetch_poll(key, (*answered)->message.value_or("")), steps);
  auto polled = co_await std::move(poll_call);
  if (!polled) {
    result.end = MarkEnd::stopped;
    co_return result;
  }
  const bool done = succeeded(*polled, result, MarkEnd::poll_failed, MarkEnd::poll_refused, "fetch_poll");
  if (!done && !steps.feedback_after_failed_poll) co_return result;

  if (steps.before_feedback) co_await steps.before_feedback(result);
  auto feedback_call = fetch_feedback(feedback_id(sid));
  auto text = co_await std::move(feedback_call);
  if (text) {
    result.feedback = std::move(*text);
  } else {
    platform::console::err_line("fetch_feedback error: " + debug_form(text.error()));
  }
  co_return result;
}

void notify_poll_failure(const MarkResult& result) {
  if (result.end == MarkEnd::poll_failed) {
    notify("error", "Network error during polling: " + escape_html(result.error));
  } else {
    notify("warning", result.message.value_or("Polling failed with an unknown error"));
  }
}

}  // namespace lib::util
