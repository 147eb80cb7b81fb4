// Small measuring helpers the benchmarks share.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

// The median of a benchmark's timings (of an even count, the upper middle one).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// CPU time of this thread in milliseconds: the host's own work, not that of
// other threads or processes of the machine.
inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace bench
