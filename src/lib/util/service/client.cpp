/*
 * Builds the one HTTPS client the program shares, resolves the service base URL and assembles the
 * keyed JSON requests that the header's get_json and post_json templates send. SharedClient::get
 * creates the client once, on first use, and registers its shutdown. service_base_url reads the
 * test override under a mutex on every call, so a test that changes the base affects every later
 * service_url. send_for_body routes a request through GLOBAL_CLIENT and keeps only the body or the
 * transport error; encoding and decoding happen in the header templates.
 */
#include "lib/util/service/client.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "brisklet/settings.hpp"
#include "platform/console.hpp"

namespace lib::util {

// Holds no data: every use goes through get(), so when this object is constructed never decides
// when the client is built.
SharedClient GLOBAL_CLIENT;

namespace {

// Guards base_url_override(), which set_base_url can write while requests on other threads read
// it.
std::mutex g_base_mu;
// A function-local static is built on first use, so its lifetime does not depend on the order in
// which translation units are initialised.
std::string& base_url_override() {
  static std::string url;
  return url;
}

}  // namespace

platform::http::Client& SharedClient::get() {
  static std::once_flag once;
  static platform::http::Client* client = nullptr;  // never destroyed: outlives every task
  std::call_once(once, [] {
    try {
      // The exit handler is registered only after the client exists, so stop() never runs on a
      // null pointer.
      client = new platform::http::Client();
      // The network thread must be gone before OpenSSL's own exit clean-up,
      // which was registered earlier and so runs later.
      std::atexit([] { client->stop(); });
    } catch (const std::exception& e) {
      platform::console::err_line(std::string("Failed to build the HTTPS client: ") + e.what());
      // Because a failed build ends the process, every caller of get() can dereference the client
      // without checking it.
      std::exit(EXIT_FAILURE);
    }
  });
  return *client;
}

std::string service_base_url() {
  std::lock_guard lk(g_base_mu);
  // An empty override counts as not set: a test cannot make the base the empty string.
  if (!base_url_override().empty()) return base_url_override();
  return std::string(brisklet::settings::SERVICE_BASE_URL);
}

std::string service_url(std::string_view path) { return service_base_url() + std::string(path); }

namespace detail {

platform::http::Request json_get(std::string url, std::string_view api_key) {
  platform::http::Request r;
  r.url = std::move(url);
  r.headers.push_back({"x-api-key", std::string(api_key), true});
  return r;
}

platform::http::Request json_post(std::string url, std::string_view api_key, std::string body) {
  // A POST starts from json_get, so it carries the same key header, and Content-Type is added
  // after it.
  platform::http::Request r = json_get(std::move(url), api_key);
  r.method = "POST";
  r.headers.push_back({"Content-Type", "application/json", false});
  r.body = std::move(body);
  return r;
}

ui::Task<Result<std::string>> send_for_body(platform::http::Request request) {
  auto reply = co_await platform::http::fetch(*GLOBAL_CLIENT, std::move(request));
  if (!reply) co_return reply.error();
  co_return std::move(reply->body);
}

}  // namespace detail

namespace service_test {
void set_base_url(std::string url) {
  std::lock_guard lk(g_base_mu);
  base_url_override() = std::move(url);
}
void set_ca_file(std::string path) { platform::http::set_ca_file_for_tests(std::move(path)); }
}  // namespace service_test

}  // namespace lib::util
