#include "lib/util/mark_job.hpp"

#include <chrono>
#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/timer.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"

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

// A status request that failed so tells nothing of the job, which runs on at the
// service. A status from 400 to 499 or a body that cannot be built fails again.
bool worth_asking_again(const TransportError& error) {
  using platform::http::Cause;
  if (error.cause == Cause::build) return false;
  if (error.cause == Cause::status) return error.status >= 500 && error.status <= 599;
  return true;
}

ui::Task<bool> pause_before_asking_again() {
  using namespace std::chrono_literals;
  co_await ui::sleep_for(10s);
  co_return true;
}

}  // namespace

ui::Task<MarkResult> mark_submission(std::string key, std::string sid, MarkSteps steps) {
  MarkResult result;
  auto mark_call = fetch_mark(key, sid);
  auto answered = co_await std::move(mark_call);
  if (!succeeded(answered, result, MarkEnd::mark_failed, MarkEnd::mark_refused, "fetch_mark")) co_return result;
  start_timer();
  result.accepted = true;

  const std::string job = answered->message.value_or("");
  bool done = false;
  while (true) {
    auto poll_call = fetch_poll(key, job);
    auto polled = co_await std::move(poll_call);
    done = succeeded(polled, result, MarkEnd::poll_failed, MarkEnd::poll_refused, "fetch_poll");
    if (done || polled || !worth_asking_again(polled.error())) break;
    notify_poll_failure(result);  // the job's first failure only
    result.poll_error_shown = true;
    auto pause = steps.pause_after_poll_failure ? steps.pause_after_poll_failure() : pause_before_asking_again();
    if (!co_await std::move(pause)) break;
    result.end = MarkEnd::marked;  // not ended: asked again
    result.error.clear();
  }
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
    if (result.poll_error_shown) return;
    notify("error", "Network error during polling: " + escape_html(result.error));
  } else {
    notify("warning", result.message.value_or("Polling failed with an unknown error"));
  }
}

}  // namespace lib::util
