#include "support/standin/standin.hpp"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <stdexcept>

namespace standin {

namespace {

// Each body or part keeps at most 1 << 20 = 1,048,576 bytes. Later bytes are still counted in its
// size but are not stored.
constexpr std::size_t kKeepBytes = 1 << 20;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Returns the port of the socket's own address, or of its peer when peer is true. It gives -1 when
// the call fails or the address is not IPv4, so unrelated descriptors fall out.
int local_port(int fd, bool peer) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0 || addr.ss_family != AF_INET) return -1;
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Calls fn with every socket of a connection accepted on our port (from
// remote_port, or from any port when it is 0).
template <class Fn>
void for_each_connection(int our_port, int remote_port, Fn fn) {
  // Walks the process's open descriptors by name. Entries such as "." give atoi 0 and are skipped
  // by the fd <= 2 test along with the standard streams.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == dirfd(dir)) continue;
    // The listener also has our port, but getpeername fails on it (-1), so the peer test below
    // skips it.
    if (local_port(fd, false) != our_port) continue;
    int peer = local_port(fd, true);
    if (peer <= 0 || (remote_port && peer != remote_port)) continue;
    fn(fd);
  }
  closedir(dir);
}

// Aborts the connection from remote_port to our port with a TCP reset. The socket
// stays open (unconnected) for the server library, which closes it later.
void reset_connection(int our_port, int remote_port) {
  for_each_connection(our_port, remote_port, [](int fd) {
    // Linger on with a zero timeout makes the disconnect below drop unsent data and send RST
    // rather than FIN.
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    connect(fd, &unspec, sizeof unspec);  // Linux: aborts the connection (RST)
  });
}

// Ends every connection to our port; the server library then closes the sockets.
void close_connections(int our_port) {
  // With remote_port 0 every peer matches. The shutdown makes the library's pending reads on those
  // sockets end.
  for_each_connection(our_port, 0, [](int fd) { shutdown(fd, SHUT_RDWR); });
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// A parameter of a Content-Disposition value (form-data; name="a"; filename="b"),
// its quotes removed; "" when absent.
std::string disposition_param(const std::string& value, const std::string& key) {
  // The quoted flag flips at each quote, so a ';' inside a quoted value such as filename="a;b"
  // does not start a parameter. Example: for form-data; name="a"; filename="b" and key "filename",
  // the first ';' fails the "filename=" test and the second one matches, giving b. Key "name"
  // never matches "filename=".
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '"') quoted = !quoted;
    if (value[i] != ';' || quoted) continue;
    std::size_t at = value.find_first_not_of(' ', i + 1);
    if (at == std::string::npos || value.compare(at, key.size() + 1, key + "=") != 0) continue;
    std::string v = value.substr(at + key.size() + 1);
    // A quoted value ends at the next quote. An unquoted one ends at the next ';' and is trimmed.
    if (v.starts_with('"')) return v.substr(1, v.find('"', 1) - 1);
    return trimmed(v.substr(0, v.find(';')));
  }
  return {};
}

// Splits a multipart/form-data body as it arrives, keeping every header of each
// part (the server library's own reader keeps two of them).
class FormReader {
 public:
  using Take = std::function<bool(Part&, const char*, std::size_t)>;
  // buf_ starts with CRLF because delim_ begins with CRLF, so a body that opens directly with
  // --boundary still matches.
  FormReader(const std::string& boundary, std::vector<Part>& parts, Take take)
      : delim_("\r\n--" + boundary), buf_("\r\n"), parts_(parts), take_(std::move(take)) {}

  // False when the content receiver asks to stop.
  bool feed(const char* data, std::size_t n) {
    buf_.append(data, n);
    while (true) {
      switch (at_) {
        case At::preamble:
        case At::content: {
          auto pos = buf_.find(delim_);
          // Without a delimiter, its possible beginning stays for the next bytes.
          std::size_t upto = pos != std::string::npos ? pos : buf_.size() - std::min(buf_.size(), delim_.size() - 1);
          // Bytes before a delimiter go to the current part only in the content state; preamble
          // bytes are dropped. Example: with delim_ "\r\n--XY" (6 bytes) and 10 buffered bytes
          // holding no delimiter, upto is 10 - 5 = 5. Five bytes are passed on and five stay in
          // case they begin a delimiter.
          if (at_ == At::content && upto > 0 && !take_(parts_.back(), buf_.data(), upto)) return false;
          buf_.erase(0, pos != std::string::npos ? pos + delim_.size() : upto);
          if (pos == std::string::npos) return true;
          at_ = At::after_delimiter;
          break;
        }
        case At::after_delimiter:
          // Two bytes are needed to tell the closing "--" from the CRLF that leads into the next
          // part's headers.
          if (buf_.size() < 2) return true;
          if (buf_.starts_with("--")) {
            at_ = At::end;
            break;
          }
          buf_.erase(0, buf_.find("\r\n") == 0 ? 2 : 0);
          // The new part is appended before its headers arrive. add_header and content both write
          // to parts_.back().
          parts_.emplace_back();
          at_ = At::headers;
          break;
        case At::headers: {
          auto eol = buf_.find("\r\n");
          if (eol == std::string::npos) return true;
          // An empty line (eol 0) ends the headers and switches to content.
          if (eol > 0) add_header(parts_.back(), buf_.substr(0, eol));
          buf_.erase(0, eol + 2);
          if (eol == 0) at_ = At::content;
          break;
        }
        case At::end:
          // Bytes after the closing delimiter, in this call or any later one, are discarded.
          buf_.clear();
          return true;
      }
    }
  }

 private:
  enum class At { preamble, after_delimiter, headers, content, end };

  // Header names are lowercased in the headers map. Content-Type and Content-Disposition also fill
  // the Part's own fields. A line with no colon becomes a name with an empty value.
  static void add_header(Part& part, const std::string& line) {
    auto colon = line.find(':');
    std::string name = lower(line.substr(0, colon));
    std::string value = colon == std::string::npos ? "" : trimmed(std::string_view(line).substr(colon + 1));
    if (name == "content-type") part.content_type = value;
    if (name == "content-disposition") {
      part.name = disposition_param(value, "name");
      part.filename = disposition_param(value, "filename");
    }
    part.headers.emplace(std::move(name), std::move(value));
  }

  At at_ = At::preamble;
  std::string delim_;
  std::string buf_;
  std::vector<Part>& parts_;
  Take take_;
};

// Example: multipart/form-data; boundary="abc"; x=1 gives "abc" after the cut at ';', then abc
// once the quotes are stripped. The result is "" when there is no boundary.
std::string boundary_of(const std::string& content_type) {
  auto at = content_type.find("boundary=");
  if (at == std::string::npos) return {};
  std::string b = content_type.substr(at + 9);
  b = b.substr(0, b.find(';'));
  if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
  return b;
}

// Reads a body as sent: for a multipart one the server library would split the
// parts itself, so its type is hidden from the library for the read.
bool read_raw(const httplib::Request& req, const httplib::ContentReader& reader, httplib::ContentReceiver receiver) {
  // Content-Type is removed for the read so the library passes the raw bytes to the receiver. It
  // is put back afterwards, also when the read fails.
  auto& headers = const_cast<httplib::Headers&>(req.headers);
  auto type = headers.extract("Content-Type");
  bool ok = reader(std::move(receiver));
  if (type) headers.insert(std::move(type));
  return ok;
}

// Every /api/ path except these three is answered 401 without an x-api-key header. This applies
// only when set_reply has not covered the path, since answer() checks replies first.
bool needs_key(const std::string& path) {
  return path.starts_with("/api/") && path != "/api/version" && path != "/api/get-otp" &&
         path != "/api/verify-otp";
}

// Example: json_reply(0, "OK") gives {"code":0,"message":"OK"}. Without a message, only the code
// is written.
std::string json_reply(int code, std::optional<std::string> message = std::nullopt) {
  nlohmann::json j{{"code", code}};
  if (message) j["message"] = *message;
  return j.dump();
}

}  // namespace

// Callers must pass the name in lower case, because received_of lowercases every header name.
std::optional<std::string> Received::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// status is read only by Fault::status. The rule stays in place after it fires, so every later
// request to the path meets the fault until it is cleared.
struct Rule {
  Fault fault;
  int status;
  int after;  // normal answers left before the fault
};

struct Feedback {
  std::string bytes;
  std::optional<std::string> content_type;
  int status;
};

// mu guards every field below, and the go flags of the Held entries.
struct Server::Impl {
  httplib::SSLServer svr;
  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  // Each release_stalled() bumps this number. A stalled request waits for a change from the value
  // it saw, so only requests stalled before the call are released.
  unsigned long stall_gen = 0;
  struct Held {
    std::string path;
    std::string body;
    bool go = false;
  };
  // The Held objects live on handler threads' stacks. Each one is erased under mu before its
  // thread returns.
  std::vector<Held*> held;  // requests waiting for release_held()

  // With mu held.
  void release_every_held() {
    for (auto* h : held) h->go = true;
    cv.notify_all();
  }
  // reset() waits for this to reach 0.
  int handling = 0;  // requests between their head and their answer
  std::map<std::string, Reply> replies;
  std::map<std::string, Rule> rules;
  std::map<std::string, Feedback> feedback;
  std::map<std::string, int> job_polls;  // job id -> polls so far
  int polls_until_done = 2;
  int next_job = 1;
  std::int32_t credits = 42;
  std::string version = "2";
  std::vector<Received> log;
  int port = 0;

  // The certificate and key come from ca_file()'s directory, which is made on the first call.
  Impl() : svr(ca_file().c_str(), key_file().c_str()) {}

  static std::string key_file() { return std::filesystem::path(ca_file()).replace_filename("key.pem").string(); }

  // The fault to apply to this request, if any (counts down `after`).
  std::optional<Rule> take_rule(const std::string& path) {
    std::lock_guard lk(mu);
    auto it = rules.find(path);
    if (it == rules.end()) {
      // Every feedback path shares the rule set for the prefix "/feedback-parsed/" unless a rule
      // exists for that exact path.
      if (path.starts_with("/feedback-parsed/")) it = rules.find("/feedback-parsed/");
      if (it == rules.end()) return std::nullopt;
    }
    // Example: with after 2, the first two requests get nullopt and a normal answer, and the third
    // and later ones get the fault.
    if (it->second.after > 0) {
      --it->second.after;
      return std::nullopt;
    }
    return it->second;
  }

  // Applies a fault; false when the connection was reset or stalled (no reply).
  bool apply(const Rule& rule, const httplib::Request& req, const Received& got, httplib::Response& res) {
    switch (rule.fault) {
      case Fault::hold: {
        // A held request waits until release_held or release_every_held sets go, then gets the
        // normal answer. Shutting the server down makes it return with no reply.
        Held mine{req.path, got.body};
        std::unique_lock lk(mu);
        held.push_back(&mine);
        cv.wait(lk, [&] { return stopping || mine.go; });
        std::erase(held, &mine);
        if (stopping) return false;
        lk.unlock();
        answer(req, got, res);
        return true;
      }
      case Fault::refuse:
        res.set_content(R"({"code":1,"message":"Refused by stand-in","result":[],"is_found":false})",
                        "application/json");
        return true;
      case Fault::status:
        res.status = rule.status;
        res.set_content(json_reply(rule.status, "status from stand-in"), "application/json");
        return true;
      case Fault::malformed:
        res.set_content("{\"code\":0,\"message\":", "application/json");
        return true;
      case Fault::mistyped:
        res.set_content(R"({"code":"0","message":7,"result":"x","is_found":"yes"})", "application/json");
        return true;
      case Fault::stall: {
        std::unique_lock lk(mu);
        // A stalled request waits for release_stalled() or shutdown and then resets its
        // connection, so the client never gets a reply.
        unsigned long gen = stall_gen;
        cv.wait(lk, [&] { return stopping || stall_gen != gen; });
        lk.unlock();
        reset_connection(port, req.remote_port);
        return false;
      }
      case Fault::reset:
        reset_connection(port, req.remote_port);
        return false;
      case Fault::truncate:
        // The provider announces 1000 bytes but writes only 8, so the client receives a short
        // body.
        res.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write("{\"code\":", 8);
          return false;  // the library closes the connection
        });
        return true;
    }
    return true;
  }

  void record(Received r) {
    std::lock_guard lk(mu);
    log.push_back(std::move(r));
  }

  static Received received_of(const httplib::Request& req) {
    Received r;
    r.method = req.method;
    r.path = req.path;
    r.remote_port = req.remote_port;
    for (const auto& [k, v] : req.headers) r.headers.emplace(lower(k), v);
    return r;
  }

  // Set only for the two OTP endpoints and for OPTIONS preflights.
  void cors(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Accept, Content-Type");
  }

  // Canned answers of the service.
  void answer(const httplib::Request& req, const Received& got, httplib::Response& res) {
    const std::string& path = req.path;
    // This is set before the reply lookup, so a set_reply override on these paths still carries
    // the CORS headers.
    if (path == "/api/get-otp" || path == "/api/verify-otp") cors(res);
    {
      // A reply set with set_reply takes precedence over the key check and over every canned
      // answer below.
      std::lock_guard lk(mu);
      auto it = replies.find(path);
      if (it != replies.end()) {
        res.status = it->second.status;
        res.set_content(it->second.body, it->second.content_type);
        for (const auto& [name, value] : it->second.headers) res.set_header(name, value);
        return;
      }
    }
    if (needs_key(path) && !got.header("x-api-key")) {
      res.status = 401;
      res.set_content(json_reply(401, "missing key"), "application/json");
      return;
    }
    // Parsing does not throw. An invalid body gives a discarded value, and member() then returns
    // "".
    nlohmann::json body = nlohmann::json::parse(got.body, nullptr, false);
    auto member = [&](const char* name) -> std::string {
      if (body.is_object() && body.contains(name) && body[name].is_string()) return body[name];
      return {};
    };
    // Returns the content of the first multipart part with this name, or "".
    auto field = [&](const char* name) -> std::string {
      for (const auto& p : got.parts)
        if (p.name == name) return p.content;
      return {};
    };

    std::string out;
    // The lock is held for the rest of the method because the counters and maps below are shared.
    std::lock_guard lk(mu);
    if (path == "/api/credits") {
      out = nlohmann::json{{"code", 0}, {"result", credits}}.dump();
    } else if (path == "/api/validate-key") {
      bool ok = got.header("x-api-key") == std::string(kValidKey) && member("api_key") == kValidKey &&
                member("email") == kValidEmail;
      out = ok ? json_reply(0, "Valid key") : json_reply(1, "Invalid key");
    } else if (path == "/api/version") {
      out = json_reply(0, version);
    } else if (path == "/api/notes") {
      out = R"({"code":0,"result":[{"uri":"/pages/news-1","title":"New marking rubric"},{"uri":"/pages/news-2","title":"Holiday hours"}]})";
    } else if (path == "/api/class") {
      out = R"({"code":0,"result":[{"id":"CLASS_1","title":"Class 1-2"},{"id":"CLASS_2","title":"Class 3-4"}]})";
    } else if (path == "/api/assessment") {
      std::string cls = member("class_id");
      out = nlohmann::json{{"code", 0},
                           {"result", {{{"id", "WORK_" + cls + "_A"}, {"title", "Essay on " + cls}},
                                       {{"id", "WORK_" + cls + "_B"}, {"title", "Quiz of " + cls}}}}}
                .dump();
    } else if (path == "/api/upload") {
      out = json_reply(0, "Uploaded");
    } else if (path == "/api/exist") {
      out = json_reply(0, "EXIST");
    } else if (path == "/api/identify") {
      out = R"({"code":0,"message":"Found","result":"Ada Lovelace","is_found":true})";
    } else if (path == "/api/mark") {
      // Job ids run JOB_1, JOB_2 and so on. Each new job starts at 0 polls.
      std::string job = "JOB_" + std::to_string(next_job++);
      job_polls[job] = 0;
      out = json_reply(0, job);
    } else if (path == "/api/check") {
      auto it = job_polls.find(member("qid"));
      if (it == job_polls.end()) {
        out = json_reply(2, "Unknown job");
      } else {
        // Example: with polls_until_done 2, the first check answers PROCESSING and the second and
        // later ones answer DONE.
        ++it->second;
        out = json_reply(0, it->second >= polls_until_done ? "DONE" : "PROCESSING");
      }
    } else if (path == "/api/save" || path == "/api/delete") {
      out = json_reply(0, "OK");
    } else if (path == "/api/get-otp") {
      out = field("email").empty() ? json_reply(1, "E-mail required") : json_reply(0, "OTP sent to your e-mail");
    } else if (path == "/api/verify-otp") {
      out = field("otp") == kValidOtp ? json_reply(0, kValidKey) : json_reply(1, "Wrong code");
    } else if (path.starts_with("/feedback-parsed/")) {
      // The id is the path after the prefix, so /feedback-parsed/abc looks up "abc". An unknown id
      // gets default_feedback() with status 200.
      auto it = feedback.find(path.substr(std::string_view("/feedback-parsed/").size()));
      if (it == feedback.end()) {
        res.set_content(default_feedback(), "application/json; charset=utf-8");
        return;
      }
      res.status = it->second.status;
      // The body is set directly so that a Content-Type header is set only when the test gave one.
      res.body = it->second.bytes;
      if (it->second.content_type) res.set_header("Content-Type", *it->second.content_type);
      return;
    } else {
      res.status = 404;
      out = json_reply(404, "no such endpoint");
    }
    res.set_content(out, "application/json");
  }

  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    {
      std::lock_guard lk(mu);
      ++handling;
    }
    // Decrements handling on every return path and wakes reset(), which may be waiting for the
    // count to reach 0.
    struct Done {
      Impl* impl;
      ~Done() {
        {
          std::lock_guard lk(impl->mu);
          --impl->handling;
        }
        impl->cv.notify_all();
      }
    } done{this};
    Received got = received_of(req);
    auto rule = take_rule(req.path);
    // Only a POST to /api/upload can be reset mid-body. The take function stops once more than
    // 8192 bytes have arrived, so the client is cut off while still sending.
    bool reset_mid_body = rule && rule->fault == Fault::reset && reader && req.path == "/api/upload";
    std::uint64_t total = 0;
    bool aborted = false;
    bool whole = true;
    if (reader) {
      // total counts every byte of the request across all parts. size counts the bytes of one body
      // or part.
      auto take = [&](std::string& into, std::uint64_t& size, const char* data, std::size_t n) {
        total += n;
        size += n;
        if (into.size() < kKeepBytes) into.append(data, std::min(n, kKeepBytes - into.size()));
        if (reset_mid_body && total > 8192) {
          aborted = true;
          return false;
        }
        return true;
      };
      std::uint64_t body_size = 0;
      if (req.is_multipart_form_data()) {
        FormReader form(boundary_of(req.get_header_value("Content-Type")), got.parts,
                        [&](Part& part, const char* data, std::size_t n) { return take(part.content, part.size, data, n); });
        whole = read_raw(req, *reader, [&](const char* data, std::size_t n) { return form.feed(data, n); });
      } else {
        whole = (*reader)([&](const char* data, std::size_t n) { return take(got.body, body_size, data, n); });
      }
    }
    // A request whose client gave up in its body never reached the service.
    if (!whole && !aborted) return;
    // An aborted upload is still recorded, because its head and first bytes did arrive.
    record(got);
    if (aborted) {
      reset_connection(port, req.remote_port);
      return;
    }
    // When apply() returns false, the connection was reset or the server is stopping, and no reply
    // is written.
    if (rule && !apply(*rule, req, got, res)) return;
    if (!rule) answer(req, got, res);
  }
};

// Made once per process. The openssl command writes a self-signed certificate and key into a fresh
// directory under /tmp, and any failure throws. The key's path is derived by replacing the file
// name, here and in RawHead.
const std::string& Server::ca_file() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/brisklet-standin-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    std::string dir = tmpl;
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
                      " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                      dir + "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificate");
    // Static so that the capture-less lambda given to atexit can reach the directory.
    static std::string made = dir;  // removed when the test program ends
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return dir + "/cert.pem";
  }();
  return path;
}

Server::Server(int port) : impl_(std::make_unique<Impl>()) {
  // A write to a connection the client has closed or that was reset then returns an error instead
  // of ending the test program.
  signal(SIGPIPE, SIG_IGN);
  // Loopback only: no proxy may stand between the tests and the stand-in.
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);
  auto& svr = impl_->svr;
  if (!svr.is_valid()) throw std::runtime_error("stand-in: TLS server could not be set up");
  // Every held or stalled request keeps one worker busy, so this pool size bounds how many
  // requests can wait at once.
  svr.new_task_queue = [] { return new httplib::ThreadPool(32); };
  svr.set_keep_alive_timeout(2);
  // Replies go out at once: a reply written in two parts would otherwise wait for
  // the client's delayed acknowledgement (about 40 ms a request).
  svr.set_tcp_nodelay(true);
  // Like a service that does not take "Expect: 100-continue": the request is
  // answered 417 before its body is read.
  svr.set_expect_100_continue_handler([](const httplib::Request&, httplib::Response&) { return 417; });
  Impl* impl = impl_.get();
  svr.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res, nullptr); });
  svr.Post(".*", [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    impl->handle(req, res, &reader);
  });
  // Preflights are recorded and answered 204 with CORS headers; fault rules and replies are not
  // consulted.
  svr.Options(".*", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->record(Impl::received_of(req));
    impl->cors(res);
    res.status = 204;
  });
  // The library's default options add SO_REUSEPORT, which would let a second
  // stand-in listen on the same port and take half of the connections.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Port 0 takes any free port. A fixed port is retried every 200 ms for up to 60 s while it is
  // busy.
  if (port == 0) {
    port_ = svr.bind_to_any_port("127.0.0.1");
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!svr.bind_to_port("127.0.0.1", port)) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("stand-in: port stays busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("stand-in: cannot bind 127.0.0.1");
  impl_->port = port_;
  // The constructor waits until the server is running, so a request sent right after construction
  // is served.
  thread_ = std::thread([&svr] { svr.listen_after_bind(); });
  while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Setting stopping wakes held and stalled handlers, which return without a reply before the server
// stops and its thread is joined.
Server::~Server() {
  {
    std::lock_guard lk(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->svr.stop();
  thread_.join();
}

std::string Server::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void Server::set_reply(const std::string& path, Reply reply) {
  std::lock_guard lk(impl_->mu);
  impl_->replies[path] = std::move(reply);
}

// Replaces any earlier rule for the path. after is the number of normal answers given before the
// fault.
void Server::fail(const std::string& path, Fault fault, int status, int after) {
  std::lock_guard lk(impl_->mu);
  impl_->rules[path] = Rule{fault, status, after};
}

// Only the rule and reply for the path are removed; feedback entries stay.
void Server::clear(const std::string& path) {
  std::lock_guard lk(impl_->mu);
  impl_->rules.erase(path);
  impl_->replies.erase(path);
}

// Open connections and the received record are left as they are; reset() handles those too.
void Server::clear_all() {
  release_stalled();
  std::lock_guard lk(impl_->mu);
  impl_->release_every_held();
  impl_->rules.clear();
  impl_->replies.clear();
  impl_->feedback.clear();
  impl_->job_polls.clear();
  impl_->polls_until_done = 2;
  impl_->next_job = 1;
  impl_->credits = 42;
  impl_->version = "2";
}

// The order matters. Stalled requests are released first so they reset their own connections. The
// remaining connections are then ended, held requests are released, and the method waits up to 5 s
// for in-flight handlers before state and record are cleared.
void Server::reset() {
  release_stalled();
  close_connections(port_);
  {
    std::lock_guard lk(impl_->mu);
    impl_->release_every_held();
  }
  {
    // A request still being read (one its client gave up on) is recorded when it
    // ends, which must not be in the next test's record.
    std::unique_lock lk(impl_->mu);
    impl_->cv.wait_for(lk, std::chrono::seconds(5), [&] { return impl_->handling == 0; });
  }
  clear_all();
  forget_received();
}

void Server::release_stalled() {
  {
    std::lock_guard lk(impl_->mu);
    ++impl_->stall_gen;
  }
  impl_->cv.notify_all();
}

// Only held requests with this path whose body contains body_part are released. An empty body_part
// matches every held request on the path.
void Server::release_held(const std::string& path, const std::string& body_part) {
  {
    std::lock_guard lk(impl_->mu);
    for (auto* h : impl_->held)
      if (h->path == path && h->body.find(body_part) != std::string::npos) h->go = true;
  }
  impl_->cv.notify_all();
}

// Counts held requests on the path that have not yet been released.
std::size_t Server::held(const std::string& path) const {
  std::lock_guard lk(impl_->mu);
  return static_cast<std::size_t>(std::count_if(impl_->held.begin(), impl_->held.end(), [&](const auto* h) {
    return h->path == path && !h->go;
  }));
}

void Server::set_credits(std::int32_t credits) {
  std::lock_guard lk(impl_->mu);
  impl_->credits = credits;
}

void Server::set_version(const std::string& message) {
  std::lock_guard lk(impl_->mu);
  impl_->version = message;
}

void Server::set_polls_until_done(int polls) {
  std::lock_guard lk(impl_->mu);
  impl_->polls_until_done = polls;
}

void Server::set_feedback(const std::string& id, std::string bytes, std::optional<std::string> content_type,
                          int status) {
  std::lock_guard lk(impl_->mu);
  impl_->feedback[id] = Feedback{std::move(bytes), std::move(content_type), status};
}

// Returns a copy of the record, in the order the requests were recorded.
std::vector<Received> Server::received() const {
  std::lock_guard lk(impl_->mu);
  return impl_->log;
}

std::vector<Received> Server::received(const std::string& path) const {
  std::lock_guard lk(impl_->mu);
  std::vector<Received> out;
  for (const auto& r : impl_->log)
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t Server::count(const std::string& path) const { return received(path).size(); }

void Server::forget_received() {
  std::lock_guard lk(impl_->mu);
  impl_->log.clear();
}

std::string Server::default_feedback() {
  return R"({"questions":[{"number":1,"points":3,"comment":"Clear thesis"},{"number":2,"points":4,"comment":"Good evidence"}],"overall":{"total_score":7,"raw_total":"7/10","comment":"Well done"}})";
}

}  // namespace standin
