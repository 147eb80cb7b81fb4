// Driving windows from outside, as a user would, with xdotool on the test's own
// X display: find a window by its name, focus it, type, press keys, click.
// Commands are started directly (argument lists, no shell).
//
//   auto dialog = xdo::find_untitled_window(10s);
//   xdo::focus(*dialog);
//   xdo::type("/tmp/x");
//   xdo::key("Return");
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace xdo {

struct Run {
  int status = -1;     // exit status, -1 when it did not exit normally
  std::string output;  // standard output
};

// Runs a program with its arguments and collects its standard output.
inline Run run(const std::vector<std::string>& argv) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fd[1], STDOUT_FILENO);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fd[1]);
  Run result;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) result.output.append(buf, static_cast<std::size_t>(n));
  close(pipe_fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  result.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return result;
}

// The first visible window whose name matches the regular expression, retried
// until the timeout (a dialog takes a moment to map).
inline std::optional<std::string> find_window(const std::string& name_regex, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    Run r = run({"xdotool", "search", "--onlyvisible", "--name", name_regex});
    if (r.status == 0 && !r.output.empty()) return r.output.substr(0, r.output.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// The first visible window of a program (one with a class) whose name is
// empty, as an untitled dialog's, retried until the timeout.
inline std::optional<std::string> find_untitled_window(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    Run r = run({"xdotool", "search", "--onlyvisible", "--class", "."});
    for (std::size_t at = 0; r.status == 0 && at < r.output.size();) {
      const std::size_t end = r.output.find('\n', at);
      const std::string window = r.output.substr(at, end - at);
      at = end == std::string::npos ? r.output.size() : end + 1;
      Run name = run({"xdotool", "getwindowname", window});
      if (name.status == 0 && name.output == "\n") return window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Raises the window and gives it the keyboard (there is no window manager).
inline bool focus(const std::string& window) {
  run({"xdotool", "windowraise", window});
  return run({"xdotool", "windowfocus", "--sync", window}).status == 0;
}

// Types text into the focused window, key by key.
inline bool type(const std::string& text) {
  return run({"xdotool", "type", "--delay", "30", "--", text}).status == 0;
}

// Presses and releases keys ("Return", "Delete", "ctrl+q").
inline bool key(const std::string& keys) { return run({"xdotool", "key", "--delay", "30", keys}).status == 0; }

// Moves the pointer to screen coordinates and clicks the left button.
inline bool click(int x, int y) {
  return run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}).status == 0;
}

// A window's position on the screen (top left), from its geometry.
inline std::optional<std::pair<int, int>> window_origin(const std::string& window) {
  Run r = run({"xdotool", "getwindowgeometry", "--shell", window});
  if (r.status != 0) return std::nullopt;
  auto value = [&](const std::string& name) -> std::optional<int> {
    auto at = r.output.find(name + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(r.output.substr(at + name.size() + 1));
  };
  auto x = value("X"), y = value("Y");
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

}  // namespace xdo
