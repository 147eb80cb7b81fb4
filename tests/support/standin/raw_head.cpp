/*
 * Listens once on a loopback port and takes one HTTPS connection using the Server's certificate
 * and key. It reads that connection's bytes until the blank line that ends the request head, then
 * hands the head to a waiting test through the mutex and condition variable. The constructor binds
 * and starts the serving thread, and head() blocks until serve() stores a result. The destructor
 * shuts the listener down, which frees a thread still waiting in accept().
 */
#include "support/standin/raw_head.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/standin/standin.hpp"

namespace standin {

RawHead::RawHead() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("raw head: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawHead::~RawHead() {
  shutdown(listener_, SHUT_RDWR);  // ends a wait in accept()
  thread_.join();
  close(listener_);
}

std::string RawHead::url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

std::string RawHead::head() {
  std::unique_lock lk(mu_);
  cv_.wait_for(lk, std::chrono::seconds(10), [&] { return head_.has_value(); });
  return head_.value_or("");
}

void RawHead::serve() {
  std::string got;
  int fd = accept(listener_, nullptr, nullptr);
  if (fd >= 0) {
    const std::string cert = Server::ca_file();
    const std::string key = std::filesystem::path(cert).replace_filename("key.pem").string();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL* ssl = nullptr;
    if (ctx && SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) == 1 && (ssl = SSL_new(ctx)) &&
        SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
      }
      // Bytes read past the blank line, such as the start of a body, are cut off, so the head ends
      // with its final CRLF CRLF.
      if (auto end = got.find("\r\n\r\n"); end != std::string::npos) got.resize(end + 4);
    }
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    close(fd);
  }
  // A result is stored on every path, "" after a failed accept or handshake. Because of that,
  // head() returns as soon as serve() ends rather than waiting out its 10 s.
  std::lock_guard lk(mu_);
  head_ = std::move(got);
  cv_.notify_all();
}

}  // namespace standin
