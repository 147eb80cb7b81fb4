// Serves the stand-in marking service until killed. Prints two lines: the base URL
// and the CA file to trust.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "support/standin/standin.hpp"

int main() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // handled below, not by the server threads
  standin::Server server;
  std::printf("%s\n%s\n", server.base_url().c_str(), standin::Server::ca_file().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
