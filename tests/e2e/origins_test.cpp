// The shipped program can reach only the marking service: its binary holds the
// service's origin and not the stand-in's, and the e2e build the other way round.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string bytes_of(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Origins, EachProgramHoldsOnlyItsOwnServiceOrigin) {
  struct Case {
    const char* program;
    const char* own;
    const char* other;
  };
  for (const Case& c : {Case{BRISKLET_PROGRAM, SHIPPED_ORIGIN, E2E_ORIGIN}, Case{BRISKLET_E2E_PROGRAM, E2E_ORIGIN, SHIPPED_ORIGIN}}) {
    const std::string binary = bytes_of(c.program);
    ASSERT_GT(binary.size(), 100000u) << c.program;
    EXPECT_NE(binary.find(c.own), std::string::npos) << c.program << " lacks " << c.own;
    EXPECT_EQ(binary.find(c.other), std::string::npos) << c.program << " holds " << c.other;
    // The page script's verify-otp address is built in too.
    EXPECT_NE(binary.find(std::string(c.own) + "/api/verify-otp"), std::string::npos) << c.program;
  }
}

}  // namespace
