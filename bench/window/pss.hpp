// PSS of a process and every process below it (a web view's web and network
// processes, and the sandbox's helpers between), from /proc.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// PSS of the process alone.
inline double pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return std::stod(line.substr(4));
  return 0;
}

inline double pss_tree_kib(pid_t pid) {
  double total = pss_kib(pid);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) total += pss_tree_kib(child);
  }
  return total;
}

// The processes below pid (the web view's helpers), for the runner to wait until
// they are gone before the next run starts.
inline void add_descendants(pid_t pid, std::string& out) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) {
      out += " " + std::to_string(child);
      add_descendants(child, out);
    }
  }
}

inline std::string descendants(pid_t pid) {
  std::string out;
  add_descendants(pid, out);
  return out;
}

}  // namespace bench
