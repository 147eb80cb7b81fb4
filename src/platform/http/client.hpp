// HTTPS client on libcurl: one multi handle driven by one network thread.
//
//   platform::http::Client client;            // throws ClientError when libcurl fails
//   client.start(request, [](Result<Response> r) { ... });   // done on the network thread
//
// Tasks await requests through platform/http/fetch.hpp instead of calling start().
// Settings are libcurl's defaults with the program's safe limits: https only (also
// for redirects), full certificate and host-name verification, no time-outs, the
// proxy environment variables, "Accept: */*", no compressed replies requested, up to
// 10 redirects in a row, headers marked same-origin dropped when a redirect leaves
// the origin, and reply bodies of at most kMaxReplyBody bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <curl/curl.h>

namespace platform::http {

// Why a request failed.
enum class Cause { build, resolve, connect, tls, broken, status, read, decode };

std::string_view cause_name(Cause cause);

// The failure value of every request. `status` is set for Cause::status.
struct TransportError {
  Cause cause = Cause::build;
  std::string detail;
  long status = 0;
};

// Debug form for console lines: TransportError { cause: Connect, detail: "..." }.
std::string debug_form(const TransportError& error);

// A value or the transport error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(TransportError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const TransportError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, TransportError> v_;
};

struct Header {
  std::string name;
  std::string value;
  // Credentials: not carried along when a redirect leads to another origin.
  bool same_origin_only = false;
};

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // sent with its length
  // A final status of 400 to 599 ends the request as Cause::status before the body
  // is read; when false every status comes back as a Response.
  bool judge_status = true;
};

// The largest reply body a request takes: far above any real reply or feedback
// page, and the feedback decoder needs about five times the body. A longer body
// is not received past this; the request fails as Cause::read.
inline constexpr std::size_t kMaxReplyBody = std::size_t{32} << 20;  // 32 MiB

struct Response {
  long status = 0;
  std::optional<std::string> content_type;  // the reply's first Content-Type value
  std::string body;
};

// A header value holding a line break or another control character (tab aside);
// such a request fails before anything is sent.
bool valid_header_value(std::string_view value);

// Applies the program's settings to an easy handle (also used by the upload's own client).
void apply_defaults(CURL* easy);

// The header line libcurl is given for a header: an empty value is written
// "name;", as libcurl drops a header set as "name:".
std::string header_line(const Header& header);

// libcurl sends a request again by itself when a connection it reused closes
// before any reply came, a POST too, so a service would see it twice. Every easy
// handle here carries one request: a second start of it is that resend, which
// send_once() refuses, and the request fails instead.
struct SendOnce {
  int starts = 0;
  bool refused() const { return starts > 1; }
};
void send_once(CURL* easy, SendOnce& guard);

// The transport error of a request whose resend was refused.
TransportError resend_refused();

// Test seam: a CA bundle to trust instead of the system store. The program never
// calls it; verification stays on either way.
void set_ca_file_for_tests(std::string path);

// Classifies a libcurl failure. headers_seen: the reply's headers had arrived.
TransportError error_from_curl(CURLcode code, const char* errbuf, bool headers_seen);

class ClientError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// libcurl's one-time set-up, done once for every client (throws ClientError).
void ensure_curl_initialised();

class Client {
 public:
  using Done = std::function<void(Result<Response>)>;

  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts a request; done runs once on the network thread (or at once, on this
  // thread, when the request cannot be built) unless the request is cancelled
  // first. Returns an id for cancel().
  std::uint64_t start(Request request, Done done);

  // Abandons a request: done is not called afterwards. Unknown ids are ignored.
  void cancel(std::uint64_t id);

  // Number of requests in flight (for tests).
  std::size_t in_flight();

  // Ends the network thread; requests then stay where they are. Safe to call
  // more than once; the destructor calls it.
  void stop();

 private:
  struct Transfer;
  struct Command {
    std::uint64_t id;
    std::unique_ptr<Transfer> add;  // null: cancel
  };

  void run();
  void begin(std::unique_ptr<Transfer> t);
  void finish(Transfer* t, CURLcode code);
  bool setup_easy(Transfer& t);

  CURLM* multi_ = nullptr;
  std::mutex mu_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::uint64_t next_id_ = 1;
  std::size_t in_flight_ = 0;  // guarded by mu_
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;  // network thread only
  std::thread thread_;
};

}  // namespace platform::http
