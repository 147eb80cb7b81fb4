// What the e2e tests need of a program they started: its console files read
// whole, polling until something holds, and its exit status.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/files.hpp"

namespace e2e {

using support::read_all;

inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The exit code once the process pid has ended within the timeout; status keeps
// the raw status once it is known (nullopt while the process runs, or when it
// ended by a signal).
inline std::optional<int> wait_exit(pid_t pid, std::optional<int>& status, std::chrono::milliseconds timeout) {
  wait_for([&] {
    int st = 0;
    if (!status && waitpid(pid, &st, WNOHANG) == pid) status = st;
    return status.has_value();
  }, timeout);
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

}  // namespace e2e
