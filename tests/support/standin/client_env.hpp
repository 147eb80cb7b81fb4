// One stand-in marking service per test program, and the program's service
// client pointed at it.
#pragma once

#include "lib/util/service/client.hpp"
#include "platform/http/client.hpp"
#include "support/standin/program_stand_in.hpp"
#include "support/standin/standin.hpp"

namespace test_support {

inline standin::ProgramStandIn g_stand_in;

// Serves until the last test has run.
inline standin::Server& stand_in() { return g_stand_in.get(); }

// The service client sends every request to the stand-in and trusts its
// throwaway certificate.
inline void point_client_at_stand_in() {
  platform::http::set_ca_file_for_tests(standin::Server::ca_file());
  lib::util::service_test::set_base_url(stand_in().base_url());
  lib::util::service_test::set_ca_file(standin::Server::ca_file());
}

// The same, with the stand-in back in its starting state: knobs, job numbers and
// record cleared, and no connection that a client could go on with.
inline void use_fresh_stand_in() {
  point_client_at_stand_in();
  stand_in().reset();
}

}  // namespace test_support
