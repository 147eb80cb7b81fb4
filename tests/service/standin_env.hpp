// One stand-in marking service per test program, trusted through the test CA option.
#pragma once

#include <mutex>

#include "platform/http/client.hpp"
#include "support/standin/program_stand_in.hpp"
#include "support/standin/standin.hpp"

namespace service_test_env {

inline standin::ProgramStandIn g_stand_in;

// Serves until the last test has run.
inline standin::Server& stand_in() {
  static std::once_flag trusted;
  standin::Server& server = g_stand_in.get();
  std::call_once(trusted, [] { platform::http::set_ca_file_for_tests(standin::Server::ca_file()); });
  return server;
}

}  // namespace service_test_env
