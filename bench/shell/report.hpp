// Both bench programs print "painted <ms since BENCH_T0_NS>" once their page has
// painted, then keep running until the script has measured them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

inline void report_painted() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const char* t0 = std::getenv("BENCH_T0_NS");
  const double start = t0 ? std::strtod(t0, nullptr) : 0.0;
  const double ms = (static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec) - start) / 1e6;
  std::printf("painted %.1f\n", ms);
  std::fflush(stdout);
}
