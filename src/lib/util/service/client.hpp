// The program's one door to the marking service: the shared client, the service
// base URL and the two JSON request routines.
//
//   auto r = co_await lib::util::get_json<CreditResp>(service_url("/api/credits"), key);
//   auto call = lib::util::post_json<BaseResp>(service_url("/api/mark"), key, ManualReq{sid});
//   auto r = co_await std::move(call);  // GCC 12 destroys a braced temporary of a co_await twice
//   if (!r) platform::console::err_line("fetch_mark error: " + debug_form(r.error()));
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/util/service/records.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/http/client.hpp"
#include "platform/http/fetch.hpp"
#include "ui/task.hpp"

namespace lib::util {

using TransportError = platform::http::TransportError;
template <class T>
using Result = platform::http::Result<T>;
using platform::http::debug_form;

// The process-wide HTTPS client, built on first use (exactly once, also when two
// requests ask at the same time) and kept until the process ends. A client that
// cannot be built stops the program.
class SharedClient {
 public:
  platform::http::Client& get();
  platform::http::Client& operator*() { return get(); }
  platform::http::Client* operator->() { return &get(); }
};
extern SharedClient GLOBAL_CLIENT;

// The service base URL (an https origin without a trailing "/") and an endpoint of it.
std::string service_base_url();
std::string service_url(std::string_view path);

namespace detail {

platform::http::Request json_get(std::string url, std::string_view api_key);
platform::http::Request json_post(std::string url, std::string_view api_key, std::string body);

// Sends the request through GLOBAL_CLIENT; the reply body, or the transport error.
ui::Task<Result<std::string>> send_for_body(platform::http::Request request);

// Compact JSON: request records in declaration order, dynamic objects in
// ascending byte order of their keys.
template <class Body>
Result<std::string> compact_json(const Body& body) {
  if constexpr (std::is_same_v<Body, nlohmann::json>) {
    try {
      return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
      return TransportError{platform::http::Cause::build, e.what(), 0};
    }
  } else {
    auto text = model::json::write_compact(body);
    if (!text) return TransportError{platform::http::Cause::build, text.error(), 0};
    return std::move(*text);
  }
}

template <class T>
Result<T> decode(const Result<std::string>& body) {
  if (!body) return body.error();
  auto record = model::json::read<T>(*body);
  if (!record) return TransportError{platform::http::Cause::decode, record.error(), 0};
  return std::move(*record);
}

}  // namespace detail

// GET with the "x-api-key" header; a status of 400 to 599 is the transport error
// (the body is not read); the body is decoded as T. Prints nothing.
template <class T>
ui::Task<Result<T>> get_json(std::string url, std::string api_key) {
  auto send = detail::send_for_body(detail::json_get(std::move(url), api_key));
  co_return detail::decode<T>(co_await std::move(send));
}

// POST of the body as compact JSON with the "x-api-key" header; statuses and
// decoding as get_json. Prints "RESPONSE : " and the reply in debug form.
template <class T, class Body>
ui::Task<Result<T>> post_json(std::string url, std::string api_key, Body body) {
  auto text = detail::compact_json(body);
  if (!text) co_return text.error();
  auto send = detail::send_for_body(detail::json_post(std::move(url), api_key, std::move(*text)));
  auto reply = detail::decode<T>(co_await std::move(send));
  if (reply) platform::console::out_line("RESPONSE : " + model::json::console(*reply));
  co_return reply;
}

// Test seams; the program never calls them. TLS verification stays on.
namespace service_test {
void set_base_url(std::string url);
void set_ca_file(std::string path);
}  // namespace service_test

}  // namespace lib::util
