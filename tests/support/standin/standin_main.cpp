// Serves the stand-in marking service until killed, on the port given as the
// argument (default: any free one). Prints two lines: the base URL and the CA file
// to trust.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "support/standin/standin.hpp"

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // handled below, not by the server threads
  standin::Server server(argc > 1 ? std::atoi(argv[1]) : 0);
  std::printf("%s\n%s\n", server.base_url().c_str(), standin::Server::ca_file().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
