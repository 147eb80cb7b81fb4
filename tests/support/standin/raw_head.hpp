// One HTTPS connection on 127.0.0.1 with the stand-in's certificate, read up to the
// end of the request head, which is kept exactly as sent, then closed without a
// reply. For what the stand-in's server library does not keep (it drops a header
// whose value is empty).
//
//   standin::RawHead raw;
//   ... send a request to raw.url("/api/upload") ...
//   EXPECT_NE(raw.head().find("\r\nx-api-key:\r\n"), std::string::npos);
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace standin {

class RawHead {
 public:
  RawHead();  // throws std::runtime_error when it cannot listen
  ~RawHead();
  RawHead(const RawHead&) = delete;
  RawHead& operator=(const RawHead&) = delete;

  std::string url(const std::string& path) const;
  // The head with its final empty line; "" when none came within 10 s.
  std::string head();

 private:
  void serve();

  int listener_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> head_;
  std::thread thread_;
};

}  // namespace standin
