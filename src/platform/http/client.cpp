/*
 * Runs HTTPS requests on one libcurl multi handle from a single network thread. start() and
 * cancel() queue Commands under mu_ and wake the multi handle. run() takes the queue, begins or
 * drops transfers, drives libcurl and passes each finished easy handle to finish(). Each Transfer
 * owns its request, callback and current easy handle; the header and body callbacks fill its reply
 * fields for one attempt, and finish() either sets up the next attempt for a redirect or removes
 * the transfer and calls done. in_flight_ counts a request from start() until finish() or a cancel
 * removes it.
 */
#include "platform/http/client.hpp"

#include <algorithm>
#include <cctype>

namespace platform::http {

namespace {

// Guards g_ca_file, which apply_defaults reads on whichever thread sets up a handle and
// set_ca_file_for_tests writes.
std::mutex g_ca_mu;
std::string g_ca_file;  // empty: the system trust store

// libcurl's connect time-out cannot be switched off (0 means 300 s); a month is
// as good as none for a desktop request.
constexpr long kNoConnectTimeoutSeconds = 30L * 24 * 3600;

// Byte-wise case-insensitive compare; the cast to unsigned char keeps std::tolower away from
// negative values, which it does not accept.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Trailing CR and LF go too, so a raw header line such as " text/html\r\n" yields "text/html".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Scheme, host and port of a URL ("" when it does not parse).
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      out = std::string(scheme) + "://" + host + ":" + port;
      std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

}  // namespace

void ensure_curl_initialised() {
  // The static is initialised once even with concurrent callers; a failure is kept, so every later
  // call throws as well.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw ClientError("curl_global_init failed");
}

std::string_view cause_name(Cause cause) {
  switch (cause) {
    case Cause::build: return "Build";
    case Cause::resolve: return "Resolve";
    case Cause::connect: return "Connect";
    case Cause::tls: return "Tls";
    case Cause::broken: return "Broken";
    case Cause::status: return "Status";
    case Cause::read: return "Read";
    case Cause::decode: return "Decode";
  }
  return "Unknown";
}

// Quotes and backslashes get a backslash and a line feed becomes \n, so the detail stays on one
// console line.
std::string debug_form(const TransportError& error) {
  std::string out = "TransportError { cause: ";
  out += cause_name(error.cause);
  if (error.cause == Cause::status && error.status) out += ", status: " + std::to_string(error.status);
  out += ", detail: \"";
  for (char c : error.detail) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += "\" }";
  return out;
}

bool valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    // Rejects C0 controls other than tab, and DEL; bytes from 0x80 up pass.
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

void set_ca_file_for_tests(std::string path) {
  std::lock_guard lk(g_ca_mu);
  g_ca_file = std::move(path);
}

constexpr long kMaxIdleSecondsForReuse = 1;

// Each setting is applied to every easy handle, including those a redirect sets up again.
void apply_defaults(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kNoConnectTimeoutSeconds);
  // libcurl sends "Accept: */*" itself and asks for no compression unless told to.
  std::lock_guard lk(g_ca_mu);
  if (!g_ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, g_ca_file.c_str());
}

// {"X-A", ""} gives "X-A;" and {"X-A", "1"} gives "X-A: 1".
std::string header_line(const Header& header) {
  return header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
}

namespace {
// libcurl calls this each time it is about to send the request on a connection; the second call is
// its own resend, and aborting it fails the transfer, which finish() then reports through
// refused().
int count_start(void* guard, char*, char*, int, int) {
  auto* g = static_cast<SendOnce*>(guard);
  ++g->starts;
  return g->refused() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}
}  // namespace

void send_once(CURL* easy, SendOnce& guard) {
  // Zeroed on every set-up, because a redirect reuses the same guard for its new easy handle.
  guard.starts = 0;
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &count_start);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &guard);
}

TransportError resend_refused() {
  return {Cause::broken, "the connection closed before a reply came; the request is not sent again", 0};
}

TransportError error_from_curl(CURLcode code, const char* errbuf, bool headers_seen) {
  std::string detail = curl_easy_strerror(code);
  // The error buffer may end in a line break, which trim removes.
  if (errbuf && *errbuf) detail += ": " + std::string(trim(errbuf));
  Cause cause = Cause::broken;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
      cause = Cause::build;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      cause = Cause::resolve;
      break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      // A connect failure or time-out after the headers arrived means the body stopped coming, so
      // it is counted as Cause::read.
      cause = headers_seen ? Cause::read : Cause::connect;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      cause = Cause::tls;
      break;
    default:
      cause = headers_seen ? Cause::read : Cause::broken;
  }
  return {cause, std::move(detail), 0};
}

struct Client::Transfer {
  std::uint64_t id = 0;
  Request request;
  Done done;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  SendOnce once;
  // Given to libcurl as CURLOPT_ERRORBUFFER, so it lives exactly as long as the Transfer that owns
  // the handle.
  char errbuf[CURL_ERROR_SIZE] = {};
  // Counts redirects across attempts; reset_reply leaves it alone.
  int redirects = 0;
  // Reply of the current attempt.
  long status = 0;
  bool headers_seen = false;
  bool stopped_for_status = false;
  bool too_large = false;
  std::optional<std::string> content_type;
  std::string body;

  ~Transfer() { release(); }
  // Safe to call twice: pointers are nulled after freeing.
  void release() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (header_list) curl_slist_free_all(header_list);
    header_list = nullptr;
  }
  void reset_reply() {
    status = 0;
    headers_seen = false;
    stopped_for_status = false;
    too_large = false;
    content_type.reset();
    body.clear();
    errbuf[0] = '\0';
  }

  // Called once per header line, status line and blank terminator included. Returning 0 aborts the
  // transfer; finish() sees stopped_for_status before the resulting curl error and reports
  // Cause::status.
  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      t->content_type.reset();  // a new reply (after an interim 1xx)
      return line.size();
    }
    if (line == "\r\n" || line == "\n") {
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->status);
      if (t->status < 200) return line.size();  // interim reply
      t->headers_seen = true;
      if (t->request.judge_status && t->status >= 400 && t->status <= 599) {
        t->stopped_for_status = true;
        return 0;  // leave the body unread
      }
      return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), "content-type") && !t->content_type)
      t->content_type = std::string(trim(line.substr(colon + 1)));
    return line.size();
  }

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    // Written as a subtraction from the limit so it cannot overflow: body.size() never exceeds
    // kMaxReplyBody. With 10 bytes of room, an 11-byte chunk sets too_large.
    if (size * n > kMaxReplyBody - t->body.size()) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;  // ends the transfer: the rest is never received
    }
    t->body.append(data, size * n);
    return size * n;
  }
};

Client::Client() {
  ensure_curl_initialised();
  multi_ = curl_multi_init();
  if (!multi_) throw ClientError("curl_multi_init failed");
  // The thread starts last, so run() sees multi_ already set.
  thread_ = std::thread([this] { run(); });
}

// The flag is checked at the top of run()'s loop; the wakeup cuts short the poll wait. Later calls
// only set the flag, as the thread is no longer joinable.
void Client::stop() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
}

Client::~Client() {
  stop();
  // The thread has stopped, so the transfers are dropped here without calling done.
  for (auto& [id, t] : transfers_) curl_multi_remove_handle(multi_, t->easy);
  transfers_.clear();
  commands_.clear();
  curl_multi_cleanup(multi_);
}

std::uint64_t Client::start(Request request, Done done) {
  for (const auto& h : request.headers) {
    // Checked before queueing, so done runs at once on the caller's thread and 0 is returned,
    // which cancel() ignores.
    if (!valid_header_value(h.value)) {
      // The value is not shown: it may be a credential.
      done(TransportError{Cause::build, "invalid value for header \"" + h.name + "\"", 0});
      return 0;
    }
  }
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  std::uint64_t id;
  {
    std::lock_guard lk(mu_);
    // Ids start at 1 and are never reused, so 0 always means no request.
    id = next_id_++;
    t->id = id;
    ++in_flight_;
    commands_.push_back({id, std::move(t)});
  }
  curl_multi_wakeup(multi_);
  return id;
}

void Client::cancel(std::uint64_t id) {
  if (!id) return;
  {
    std::lock_guard lk(mu_);
    // Queued after any earlier add, so a cancel right after start() still finds the transfer; one
    // whose transfer already finished finds nothing.
    commands_.push_back({id, nullptr});
  }
  curl_multi_wakeup(multi_);
}

std::size_t Client::in_flight() {
  std::lock_guard lk(mu_);
  return in_flight_;
}

// Used for the first attempt and for each redirect; finish() has already removed the old handle
// from the multi handle before this releases it.
bool Client::setup_easy(Transfer& t) {
  t.release();
  t.reset_reply();
  t.easy = curl_easy_init();
  if (!t.easy) return false;
  CURL* e = t.easy;
  apply_defaults(e);
  curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
  // Lets run() map a finished easy handle back to its Transfer.
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, see finish()
  // A request is never sent twice, so one that meets a kept connection the peer is
  // closing for idleness would fail: a connection idle for longer than a second is
  // not used again. Requests in quick succession still share one.
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, kMaxIdleSecondsForReuse);
  send_once(e, t.once);
  if (t.request.method == "POST") {
    const std::string& body = t.request.body ? *t.request.body : std::string();
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // CURLOPT_POSTFIELDS keeps a pointer, not a copy, so the body must stay in t.request until the
    // handle is released.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body ? t.request.body->c_str() : "");
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  for (const auto& h : t.request.headers) t.header_list = curl_slist_append(t.header_list, header_line(h).c_str());
  if (t.header_list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
  return true;
}

void Client::begin(std::unique_ptr<Transfer> t) {
  Transfer* raw = t.get();
  // Stored before set-up so finish() can find and remove it by id even when set-up fails, which is
  // reported as Cause::build.
  transfers_[t->id] = std::move(t);
  if (!setup_easy(*raw) || curl_multi_add_handle(multi_, raw->easy) != CURLM_OK) {
    finish(raw, CURLE_OUT_OF_MEMORY);
  }
}

void Client::finish(Transfer* t, CURLcode code) {
  if (t->easy) curl_multi_remove_handle(multi_, t->easy);

  std::optional<Result<Response>> outcome;
  // The checks run in this order because an abort for status, size or resend also yields a curl
  // error code.
  if (t->stopped_for_status) {
    outcome = TransportError{Cause::status, "HTTP status " + std::to_string(t->status), t->status};
  } else if (t->too_large) {
    outcome = TransportError{Cause::read, "reply body longer than " + std::to_string(kMaxReplyBody) + " bytes", 0};
  } else if (t->once.refused()) {
    outcome = resend_refused();
  } else if (code != CURLE_OK) {
    outcome = error_from_curl(code, t->errbuf, t->headers_seen);
  } else {
    long status = t->status;
    char* location = nullptr;
    // With FOLLOWLOCATION off libcurl still reports the target; the string belongs to the easy
    // handle, so it is copied before setup_easy releases that handle.
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
    bool redirect = location && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    if (!redirect) {
      outcome = Response{status, std::move(t->content_type), std::move(t->body)};
    } else if (t->redirects >= 10) {
      outcome = TransportError{Cause::status, "more than 10 redirects in a row", status};
    } else {
      std::string next = location;
      ++t->redirects;
      // Compared before the URL is replaced; a changed scheme, host or port drops same-origin
      // headers, and they are not restored on a return to the first origin.
      if (origin_of(next) != origin_of(t->request.url)) {
        auto& hs = t->request.headers;
        hs.erase(std::remove_if(hs.begin(), hs.end(), [](const Header& h) { return h.same_origin_only; }), hs.end());
      }
      // 301, 302 and 303 turn a POST into a GET without a body; 307 and 308 keep both.
      if (t->request.method == "POST" && status != 307 && status != 308) {
        t->request.method = "GET";
        t->request.body.reset();
        auto& hs = t->request.headers;
        hs.erase(std::remove_if(hs.begin(), hs.end(), [](const Header& h) { return iequals(h.name, "content-type"); }),
                 hs.end());
      }
      t->request.url = std::move(next);
      if (setup_easy(*t) && curl_multi_add_handle(multi_, t->easy) == CURLM_OK) return;
      outcome = TransportError{Cause::build, "cannot follow redirect", 0};
    }
  }

  // Extracting keeps the Transfer alive until the end of this function, after the map no longer
  // holds it.
  auto node = transfers_.extract(t->id);
  {
    std::lock_guard lk(mu_);
    --in_flight_;
  }
  node.mapped()->release();
  // done runs on the network thread without mu_ held, so it may call start() or cancel().
  if (node.mapped()->done) node.mapped()->done(std::move(*outcome));
}

void Client::run() {
  while (true) {
    std::vector<Command> commands;
    {
      std::lock_guard lk(mu_);
      if (stopping_) return;
      // Swapping keeps the lock short, so start() and cancel() never wait for network work.
      commands.swap(commands_);
    }
    for (auto& c : commands) {
      if (c.add) {
        begin(std::move(c.add));
        continue;
      }
      auto it = transfers_.find(c.id);
      if (it == transfers_.end()) continue;
      curl_multi_remove_handle(multi_, it->second->easy);
      // A cancelled transfer is dropped without calling done.
      transfers_.erase(it);
      std::lock_guard lk(mu_);
      --in_flight_;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      CURLcode code = msg->data.result;
      if (t) finish(t, code);
    }
    // Waits up to a second, or until start(), cancel() or stop() wakes it.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace platform::http
