// While alive, writes fail once a file would grow past a few bytes (RLIMIT_FSIZE),
// so a test can make a write fail part-way.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace test_support {

struct SmallFileLimit {
  rlimit old{};
  explicit SmallFileLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallFileLimit() { setrlimit(RLIMIT_FSIZE, &old); }
  SmallFileLimit(const SmallFileLimit&) = delete;
  SmallFileLimit& operator=(const SmallFileLimit&) = delete;
};

}  // namespace test_support
