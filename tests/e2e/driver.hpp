// The e2e driver: the real program (brisklet-e2e) started with a fresh HOME
// against the stand-in on the e2e build's fixed port, driven as a teacher would,
// with real pointer and keyboard events (xdotool), its page read through the e2e
// build's control socket, its console kept in two files, screenshots of its
// window in build/test-artifacts/.
//
//   e2e::Home home;
//   e2e::Program program(home);
//   program.click(e2e::button("LOGIN"));
//   program.type("teacher@example.org");
//   program.wait_true(e2e::exists("#otpInput"));
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/process.hpp"
#include "e2e/xdo.hpp"
#include "support/standin/standin.hpp"

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A JavaScript string literal holding the text exactly.
inline std::string js_text(const std::string& text) { return Json(text).dump(); }

// Page expressions naming an element (null when there is none).
inline std::string css(const std::string& selector) { return "document.querySelector(" + js_text(selector) + ")"; }
inline std::string by_text(const std::string& selector, const std::string& text) {
  return "[...document.querySelectorAll(" + js_text(selector) + ")].find(e => e.textContent.trim() === " +
         js_text(text) + ")";
}
inline std::string button(const std::string& text) { return by_text("button", text); }
inline std::string exists(const std::string& selector) { return "!!" + css(selector); }
inline std::string body_has(const std::string& text) {
  return "document.body.textContent.includes(" + js_text(text) + ")";
}

// A fresh HOME with its XDG folders, removed at the end.
struct Home {
  fs::path dir;
  Home() {
    char tmpl[] = "/tmp/brisklet-e2e-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path data() const { return dir / ".local" / "share" / "Brisklet"; }
};

class Program {
 public:
  // speedup: how many times faster the program's fixed pauses run (1 as shipped).
  explicit Program(const Home& home, int run = 1, double speedup = 10)
      : out_(home.dir / ("stdout-" + std::to_string(run) + ".txt")),
        err_(home.dir / ("stderr-" + std::to_string(run) + ".txt")),
        control_(home.dir / ("control-" + std::to_string(run))) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", home.dir.c_str(), 1);
      setenv("XDG_DATA_HOME", (home.dir / ".local" / "share").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home.dir / ".config").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home.dir / ".cache").c_str(), 1);
      for (const char* v : {"DBUS_SESSION_BUS_ADDRESS", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                            "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY"})
        unsetenv(v);
      setenv("NO_AT_BRIDGE", "1", 1);
      setenv("GTK_A11Y", "none", 1);
      setenv("BRISKLET_E2E_CA", standin::Server::ca_file().c_str(), 1);
      setenv("BRISKLET_E2E_CONTROL", control_.c_str(), 1);
      setenv("BRISKLET_E2E_SPEEDUP", std::to_string(speedup).c_str(), 1);
      if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
      execl(BRISKLET_E2E_PROGRAM, BRISKLET_E2E_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const { return read_all(out_); }
  std::string err() const { return read_all(err_); }
  std::string console() const { return out() + err(); }

  // The value of a page expression (null when it has none); throws when the page
  // cannot be asked.
  Json js(const std::string& expression) {
    Json answer = request("js " + expression);
    if (answer.contains("error")) throw std::runtime_error("page: " + answer["error"].dump() + " in " + expression);
    return answer["ok"];
  }
  // Waits until the expression is truthy in the page.
  bool wait_true(const std::string& expression, std::chrono::milliseconds timeout = 30s) {
    return wait_for([&] { return js("!!(" + expression + ")") == Json(true); }, timeout);
  }

  // The program's window, found by its title, with the keyboard.
  std::string window() {
    if (window_.empty()) {
      auto found = xdo::find_window("^Vellora Brisklet$", 30s);
      if (!found) throw std::runtime_error("no program window");
      window_ = *found;
    }
    return window_;
  }
  void focus() { xdo::focus(window()); }

  // Clicks the middle of the element (scrolled into view first), as the pointer would.
  // It waits until the element is the one the pointer would hit there: a dialog
  // or notice still fading out over it would take the click instead.
  bool click(const std::string& element) {
    const std::string centre =
        "(() => { const e = " + element +
        "; if (!e) return null; e.scrollIntoView({block: 'center', inline: 'center'});"
        " const r = e.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
        " const hit = document.elementFromPoint(x, y); return hit && e.contains(hit) ? [x, y] : null; })()";
    Json at;
    if (!wait_for([&] { return !(at = js(centre)).is_null(); }, 20s)) return false;
    Json origin = request("origin")["ok"];
    focus();
    return xdo::click(origin[0].get<int>() + static_cast<int>(at[0].get<double>()),
                      origin[1].get<int>() + static_cast<int>(at[1].get<double>()));
  }
  // Clicks a form field until it has the keyboard (a dialog that is still opening
  // moves the focus to its own button), then types the text into it; true when the
  // field then holds the text.
  bool fill(const std::string& selector, const std::string& text) {
    const std::string focused = "document.activeElement === " + css(selector);
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(300ms);
      if (!click(css(selector))) return false;
      std::this_thread::sleep_for(200ms);
      if (js(focused) == Json(true)) break;
    }
    type(text);
    return wait_true(css(selector) + ".value === " + js_text(text), 5s);
  }
  void type(const std::string& text) {
    focus();
    xdo::type(text);
  }
  void key(const std::string& keys) {
    focus();
    xdo::key(keys);
  }

  // The program's window into build/test-artifacts/NAME.png, once the page shows
  // `shown` (a page expression) and has painted it: two animation frames later,
  // with the dialogs' and notices' animations run to their end. False when the
  // screen never showed or the picture could not be taken.
  bool screenshot(const std::string& name, const std::string& shown) {
    fs::create_directories(BRISKLET_ARTIFACTS);
    // Asked again when the first frames have not come: right after the start
    // the page may still be replaced, and its frames come late.
    bool painted = false;
    for (int attempt = 0; attempt < 4 && !painted; ++attempt) {
      if (!wait_true(shown)) return false;
      js("window.brisklet_painted = false;"
         " requestAnimationFrame(() => requestAnimationFrame(() => { window.brisklet_painted = true; })); true");
      painted = wait_true("window.brisklet_painted", 10s);
    }
    if (!painted) return false;
    // Endless animations (a spinner) never settle; the picture is taken anyway.
    wait_true("document.getAnimations().every(a => a.playState !== 'running' ||"
              " a.effect.getComputedTiming().iterations === Infinity)", 3s);
    const fs::path file = fs::path(BRISKLET_ARTIFACTS) / (name + ".png");
    return xdo::run({"import", "-window", window(), file.string()}).status == 0 && fs::file_size(file) > 0;
  }

  // Application > Quit by its key; the exit status once the process ended.
  std::optional<int> quit(std::chrono::milliseconds timeout = 15s) {
    key("ctrl+q");
    return ended(timeout);
  }
  // The exit status once the process ended within the timeout.
  std::optional<int> ended(std::chrono::milliseconds timeout = 15s) { return wait_exit(pid_, status_, timeout); }

 private:
  Json request(const std::string& line) {
    if (fd_ < 0) connect_control();
    const std::string text = line + "\n";
    if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("control socket write failed");
    std::string answer;
    char c = 0;
    while (read(fd_, &c, 1) == 1 && c != '\n') answer.push_back(c);
    if (c != '\n') throw std::runtime_error("control socket closed; stderr: " + err());
    return Json::parse(answer);
  }

  void connect_control() {
    bool up = wait_for([&] {
      fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", control_.c_str());
      if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
      close(fd_);
      fd_ = -1;
      return false;
    }, 60s);
    if (!up) throw std::runtime_error("the program opened no control socket; stderr: " + err());
  }

  fs::path out_, err_, control_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string window_;
  std::optional<int> status_;
};

// Picks the option of a select with the pointer and the keyboard: the click opens
// its list, each Down moves one option on, Return takes it. A list that opened
// too late for the keys is closed and the pick tried again.
inline bool choose(Program& program, const std::string& select, const std::string& value) {
  const std::string options = css(select) + ".options";
  if (!program.wait_true(css(select)) || !program.wait_true(options + ".length > 1 && [..." + options + "].some(o => o.value === " + js_text(value) + ")"))
    return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int steps = program.js("[..." + options + "].findIndex(o => o.value === " + js_text(value) + ") - " +
                                 css(select) + ".selectedIndex")
                          .get<int>();
    if (!program.click(css(select))) return false;
    std::this_thread::sleep_for(600ms);  // the list opens
    for (int i = 0; i < std::abs(steps); ++i) program.key(steps > 0 ? "Down" : "Up");
    program.key("Return");
    if (program.wait_true(css(select) + ".value === " + js_text(value), 5s)) return true;
    program.key("Escape");
  }
  return false;
}

// Every console line that holds the text.
inline std::vector<std::string> lines_with(const std::string& console, const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace e2e
