/*
 * One wrapper for each endpoint of the marking service. Each builds its URL and body, awaits the
 * call, prints a trace line only when a decoded reply arrives, and returns errors to the caller
 * without printing them. fetch_poll repeats "/api/check" with a 10-second sleep until the job
 * finishes or fails. fetch_feedback skips JSON and status checks and returns the page text decoded
 * by its charset. feedback_id and feedback_url turn a submission id into an escaped feedback path.
 */
#include "lib/util/service/requests.hpp"

#include <chrono>

#include "platform/http/charset.hpp"
#include "platform/text.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"

namespace lib::util {

namespace {

using model::json::console;

// "code items=[...]" lines end without a line end: the caller's next text continues them.
template <class Resp>
void print_items(std::string_view label, const Resp& r) {
  // Example: a ClassResp with code 0 prints "fetch_class 0 items=[...]", and the line is left
  // open.
  platform::console::out(std::string(label) + std::to_string(r.code) + " items=" + console(r.result));
}

// Example: code 3 with message "bad" gives "3 msg=" followed by the console form of the optional.
std::string msg_line(const BaseResp& r) { return std::to_string(r.code) + " msg=" + console(r.message); }

}  // namespace

ui::Task<Result<BaseResp>> fetch_version() {
  platform::http::Request req;
  req.url = service_url("/api/version");
  // Sends through send_for_body and decode directly, because get_json always adds the key header
  // and this request carries none.
  auto send = detail::send_for_body(std::move(req));
  auto r = detail::decode<BaseResp>(co_await std::move(send));
  // Prints the message after "items=" without a line end.
  if (r) platform::console::out("fetch_version " + std::to_string(r->code) + " items=" + console(r->message));
  co_return r;
}

ui::Task<Result<NewsResp>> fetch_news(std::string api_key) {
  auto call = get_json<NewsResp>(service_url("/api/notes"), std::move(api_key));
  auto r = co_await std::move(call);
  if (r) print_items("fetch_news ", *r);
  co_return r;
}

ui::Task<Result<ClassResp>> fetch_class(std::string api_key) {
  auto call = get_json<ClassResp>(service_url("/api/class"), std::move(api_key));
  auto r = co_await std::move(call);
  if (r) print_items("fetch_class ", *r);
  co_return r;
}

ui::Task<Result<AssResp>> fetch_assessment(std::string api_key, std::string class_id) {
  // A dynamic json body takes compact_json's strict-dump branch: {"class_id":"C"}.
  nlohmann::json body = {{"class_id", std::move(class_id)}};
  auto call = post_json<AssResp>(service_url("/api/assessment"), std::move(api_key), std::move(body));
  auto r = co_await std::move(call);
  if (r) print_items("fetch_asessment ", *r);
  co_return r;
}

ui::Task<Result<IdentResp>> fetch_ident(std::string api_key, std::string sid) {
  nlohmann::json body = {{"sub_id", std::move(sid)}};
  // Printed before the request is sent, so it appears even when the call then fails.
  platform::console::out_line("DEBUG: Attempting to call API with payload: " + body.dump());
  auto call = post_json<IdentResp>(service_url("/api/identify"), std::move(api_key), std::move(body));
  auto r = co_await std::move(call);
  if (r) platform::console::out_line("DEBUG: fetch_ident success. Code: " + std::to_string(r->code) + ", Result data: " + console(r->result));
  co_return r;
}

ui::Task<Result<BaseResp>> fetch_save(std::string api_key, std::string sid, std::string name) {
  // A SaveReq record takes compact_json's record branch, which writes members in declaration
  // order.
  auto call = post_json<BaseResp>(service_url("/api/save"), std::move(api_key), SaveReq{std::move(sid), std::move(name)});
  auto r = co_await std::move(call);
  if (r) platform::console::out_line("save name " + msg_line(*r));
  co_return r;
}

ui::Task<Result<BaseResp>> fetch_del(std::string api_key, std::string sid) {
  // sid is copied into the request rather than moved, because the trace line prints it after the
  // reply.
  auto call = post_json<BaseResp>(service_url("/api/delete"), std::move(api_key), DelReq{sid});
  auto r = co_await std::move(call);
  if (r) platform::console::out_line("delete " + sid + " " + msg_line(*r));
  co_return r;
}

ui::Task<Result<BaseResp>> fetch_mark(std::string api_key, std::string sid) {
  auto call = post_json<BaseResp>(service_url("/api/mark"), std::move(api_key), ManualReq{sid});
  auto r = co_await std::move(call);
  if (r) platform::console::out_line("marking " + sid + " " + msg_line(*r));
  co_return r;
}

ui::Task<Result<BaseResp>> fetch_poll(std::string api_key, std::string job_id) {
  using namespace std::chrono_literals;
  while (true) {
    // The key and job id are copied on each pass because the loop needs them again.
    auto call = post_json<BaseResp>(service_url("/api/check"), api_key, PollReq{job_id});
  auto r = co_await std::move(call);
    if (!r) co_return r;
    platform::console::out_line("Polling " + job_id + " code=" + std::to_string(r->code) + " msg=" + console(r->message));
    // Example: code 0 with message "RUNNING" sleeps and polls again; code 0 with "DONE", or any
    // non-zero code, returns that reply.
    if (r->code != 0 || r->message == "DONE") co_return r;
    // The sleep comes only after a poll, so the first poll is sent at once.
    co_await ui::sleep_for(10s);
  }
}

ui::Task<Result<std::string>> fetch_feedback(std::string id) {
  platform::http::Request req;
  req.url = feedback_url("/feedback-parsed/", id);
  // With status checks off, a 4xx or 5xx page comes back as a reply instead of a transport error.
  req.judge_status = false;  // an error page is taken as the text
  auto reply = co_await platform::http::fetch(*GLOBAL_CLIENT, std::move(req));
  if (!reply) co_return reply.error();
  // Bytes are turned into text using the charset named in the reply's Content-Type.
  std::string text = platform::http::decode_text(reply->content_type, reply->body);
  platform::console::out_line("fetch_feedback done");
  co_return text;
}

std::string feedback_id(std::string_view sid) {
  // The prefix check is case-sensitive: "SUB_ab12" gives "AB12", while "sub_ab12" gives the empty
  // text.
  if (!sid.starts_with("SUB_")) return {};
  // Drops the four characters of "SUB_".
  sid.remove_prefix(4);
  return platform::text::upper_case(sid);
}

std::string feedback_url(std::string_view prefix, std::string_view id) {
  std::string url = service_url(prefix);
  // An empty id yields the prefix URL alone, for example the base followed by "/feedback-parsed/".
  if (id.empty()) return url;
  // Escaping keeps the id as a single path segment, even when it contains "/".
  return url + platform::text::url_escape(id);
}

}  // namespace lib::util
