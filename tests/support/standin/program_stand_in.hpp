// The stand-in that a whole test program shares: made at its first use, stopped
// once the last test has run. Declare it at namespace scope, where gtest still
// takes environments (before main):
//
//   inline standin::ProgramStandIn g_service;
//   g_service.get().base_url();
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "support/standin/standin.hpp"

namespace standin {

class ProgramStandIn {
 public:
  ProgramStandIn() { testing::AddGlobalTestEnvironment(new Stop(server_)); }
  ProgramStandIn(const ProgramStandIn&) = delete;
  ProgramStandIn& operator=(const ProgramStandIn&) = delete;

  // Main thread only.
  Server& get() {
    if (!server_) server_ = new Server();
    return *server_;
  }

 private:
  // Its threads must be gone before the exit-time clean-up (OpenSSL's, the
  // libraries' static objects) runs under them. Never destroyed otherwise.
  struct Stop : testing::Environment {
    explicit Stop(Server*& server) : server(server) {}
    void TearDown() override { delete std::exchange(server, nullptr); }
    Server*& server;
  };
  Server* server_ = nullptr;
};

}  // namespace standin
