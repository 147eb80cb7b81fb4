#include "lib/util/mark_job.hpp"

#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/timer.hpp"
#include "platform/console.hpp"

namespace lib::util {

namespace {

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
  auto mark_call = fetch_mark(key, sid);
  auto answered = co_await std::move(mark_call);
  if (!succeeded(answered, result, MarkEnd::mark_failed, MarkEnd::mark_refused, "fetch_mark")) co_return result;
  start_timer();
  result.accepted = true;

  auto poll_call = fetch_poll(key, answered->message.value_or(""));
  auto polled = co_await std::move(poll_call);
  const bool done = succeeded(polled, result, MarkEnd::poll_failed, MarkEnd::poll_refused, "fetch_poll");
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
