// main() of the screen tests. The shared HTTPS client's thread may still be opening a
// connection that a finished test cancelled; ending with _exit keeps OpenSSL's exit
// clean-up from running under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::fflush(nullptr);
  _exit(status);
}
