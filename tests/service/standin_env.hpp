// One stand-in marking service per test program, trusted through the test CA option.
#pragma once

#include "platform/http/client.hpp"
#include "support/standin/standin.hpp"

namespace service_test_env {

// Never destroyed: its threads serve until the test program exits.
inline standin::Server& stand_in() {
  static standin::Server* server = [] {
    auto* s = new standin::Server();
    platform::http::set_ca_file_for_tests(standin::Server::ca_file());
    return s;
  }();
  return *server;
}

}  // namespace service_test_env
