#include "lib/util/mark_job.hpp"

#include <chrono>
#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/timer.hpp"
#include "model/feedback.hpp"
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

// 408 and 429 ask for the request again later; every other status from 400 to
// 499 would be answered the same way again.
bool asks_for_later(long status) { return status == 408 || status == 429; }

bool client_status(const TransportError& error) {
  return error.cause == platform::http::Cause::status && error.status >= 400 && error.status <= 499;
}

// A status request that failed so tells nothing of the job, which runs on at the
// service. A client status (but 408 and 429) or a body that cannot be built fails again.
bool worth_asking_again(const TransportError& error) {
  using platform::http::Cause;
  if (error.cause == Cause::build) return false;
  if (client_status(error)) return asks_for_later(error.status);
  if (error.cause == Cause::status) return error.status >= 500 && error.status <= 599;
  return true;
}

ui::Task<bool> pause_before_asking_again() {
  using namespace std::chrono_literals;
  co_await ui::sleep_for(10s);
  co_return true;
}

// Only a JSON object is feedback: a proxy's error page or a portal's login page
// comes with the feedback's address too.
bool is_feedback(const std::string& text) {
  auto feedback = model::data::read_feedback(text);
  return feedback && feedback->value.is_object();
}

}  // namespace

ui::Task<MarkResult> mark_submission(std::string key, std::string sid, std::string held_job, MarkSteps steps) {
  MarkResult result;
  if (held_job.empty()) {
    auto mark_call = fetch_mark(key, sid);
    auto answered = co_await std::move(mark_call);
    if (!succeeded(answered, result, MarkEnd::mark_failed, MarkEnd::mark_refused, "fetch_mark")) co_return result;
    result.job = answered->message.value_or("");
    if (steps.job_accepted) steps.job_accepted(result.job);
  } else {
    result.job = std::move(held_job);  // paid for already: asked about as if just accepted
  }
  start_timer();
  result.accepted = true;

  bool done = false;
  while (true) {
    auto poll_call = fetch_poll(key, result.job);
    auto polled = co_await std::move(poll_call);
    done = succeeded(polled, result, MarkEnd::poll_failed, MarkEnd::poll_refused, "fetch_poll");
    if (done) break;
    if (polled) {
      result.job_dropped = true;  // refused
      break;
    }
    if (!worth_asking_again(polled.error())) {
      result.job_dropped = client_status(polled.error());
      break;
    }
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
  if (!text) platform::console::err_line("fetch_feedback error: " + debug_form(text.error()));
  if (!done) co_return result;  // the poll's ending stands; the feedback is not the caller's
  if (text && is_feedback(*text)) {
    result.feedback = std::move(*text);
  } else {
    result.end = MarkEnd::feedback_failed;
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
