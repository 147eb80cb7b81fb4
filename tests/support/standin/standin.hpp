// The stand-in marking service of the test suite: every endpoint of the service over
// HTTPS on 127.0.0.1 with a throwaway certificate made at start, canned data, knobs to
// misbehave, and a record of what it received.
//
//   standin::Server service;                       // listens at service.base_url()
//   platform::http::set_ca_file_for_tests(standin::Server::ca_file());
//   service.fail("/api/credits", standin::Fault::status, 401);
//   auto got = service.received("/api/mark");      // bodies and headers, in order
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin {

// Canned values the tests refer to.
inline constexpr const char* kValidKey = "KEY_valid_0123456789";
inline constexpr const char* kValidEmail = "teacher@example.org";
inline constexpr const char* kValidOtp = "123456";

enum class Fault {
  refuse,     // 200 with {"code":1,"message":"Refused by stand-in"}
  status,     // the given status with a JSON body
  malformed,  // 200 with a body that is not JSON
  mistyped,   // 200 with every member of the wrong JSON type
  stall,      // never answers (until release_stalled() or the server stops)
  reset,      // resets the connection without answering (mid-body for uploads)
  truncate,   // 200 whose body ends early: the connection closes mid-body
  hold,       // answered as usual, but only once release_held() lets it go
};

struct Part {
  std::string name;
  std::string filename;
  std::string content_type;                         // "" when the part has none
  std::multimap<std::string, std::string> headers;  // as sent, names in lower case
  std::string content;                              // the first MiB
  std::uint64_t size = 0;
};

struct Received {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;                                 // JSON requests
  std::vector<Part> parts;                          // multipart requests
  int remote_port = 0;                              // tells connections apart
  std::optional<std::string> header(const std::string& lower_name) const;
};

struct Reply {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  Reply(int status = 200, std::string body = {}, std::string content_type = "application/json", Headers headers = {})
      : status(status), body(std::move(body)), content_type(std::move(content_type)), headers(std::move(headers)) {}
  int status;
  std::string body;
  std::string content_type;
  Headers headers;  // e.g. {"Location", url}
};

class Server {
 public:
  // port 0: any free port. A fixed port is never shared with another listener:
  // while it is taken the constructor waits (up to 60 s), then throws.
  explicit Server(int port = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string base_url() const;  // "https://127.0.0.1:PORT"
  int port() const { return port_; }

  // The throwaway certificate, to trust as the CA; made once per process.
  static const std::string& ca_file();

  // ---- knobs (each lasts until clear()) ----
  // Answer every request to path with this reply.
  void set_reply(const std::string& path, Reply reply);
  // Misbehave on path, after `after` normal answers (0: at once).
  void fail(const std::string& path, Fault fault, int status = 500, int after = 0);
  void clear(const std::string& path);
  // Every knob and canned value as at the start (job numbers begin at 1 again).
  void clear_all();
  void release_stalled();
  // Lets the requests to path held now whose body holds body_part go on (every
  // held one when it is empty); a later request waits for a release of its own.
  void release_held(const std::string& path, const std::string& body_part = "");
  // Requests to path waiting for release_held() now.
  std::size_t held(const std::string& path) const;
  // Back to the state it started in: clear_all(), the record forgotten, and every
  // connection closed, so that no client goes on with one from an earlier test.
  void reset();

  // ---- canned data ----
  void set_credits(std::int32_t credits);
  void set_version(const std::string& message);
  // Marking jobs report DONE at this poll (1: the first poll says DONE).
  void set_polls_until_done(int polls);
  // Feedback body bytes and Content-Type (nullopt: no Content-Type header) for a feedback id.
  void set_feedback(const std::string& id, std::string bytes, std::optional<std::string> content_type,
                    int status = 200);

  // ---- record ----
  std::vector<Received> received() const;
  std::vector<Received> received(const std::string& path) const;
  std::size_t count(const std::string& path) const;
  void forget_received();

  // The canned feedback text of every id not set with set_feedback().
  static std::string default_feedback();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace standin
