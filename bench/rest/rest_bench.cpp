// CPU at rest: the program's login, menu and marking screens against a bare
// web view showing the same falling lines with acceleration off, in one run.
// Each figure is the CPU time (user + system, from /proc) of a process and all
// its descendants (the web processes) over a quiet window of 10 s; rounds
// alternate the bare view and the program so a changing load meets both.
//   bench_rest [rounds]        (needs an X display; bench/run.sh provides Xvfb)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/driver.hpp"
#include "measure.hpp"

namespace {

using namespace e2e;

constexpr auto kSettle = 3s;   // the first frames and any fade-out are over
constexpr auto kWindow = 10s;  // the quiet window measured
constexpr double kBar = 1.2;
const std::string kNoNotice = "!document.querySelector('[data-notify=\"container\"]')";
const std::string kNoDialog = "!document.querySelector('.swal2-container')";

// The pid and all its descendants.
std::vector<pid_t> tree(pid_t root) {
  std::vector<pid_t> all{root};
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::error_code ignored;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(all[i]) + "/task", ignored)) {
      std::ifstream children(task.path() / "children");
      for (pid_t child; children >> child;) all.push_back(child);
    }
  }
  return all;
}

// utime + stime of one process in clock ticks (0 once it is gone).
long long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt (fields 3..13)
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

// Busy and total jiffies of the whole machine (/proc/stat), to show the load.
std::pair<long long, long long> machine_jiffies() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  long long v = 0, total = 0, idle = 0;
  for (int i = 0; i < 8 && in >> v; ++i) {
    total += v;
    if (i == 3 || i == 4) idle += v;  // idle, iowait
  }
  return {total - idle, total};
}

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

struct Rest {
  double host_s = 0, web_s = 0, wall_s = 0, machine_busy = 0;
  double total() const { return host_s + web_s; }
  double core() const { return total() / wall_s; }
};

// CPU of the process tree over the quiet window.
Rest measure(pid_t root) {
  std::map<pid_t, long long> before;
  for (pid_t p : tree(root)) before[p] = cpu_ticks(p);
  const auto [busy0, total0] = machine_jiffies();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  Rest r;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (pid_t p : tree(root)) {
    const double s = static_cast<double>(cpu_ticks(p) - before[p]) / tick;
    (p == root ? r.host_s : r.web_s) += s;
  }
  r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto [busy1, total1] = machine_jiffies();
  r.machine_busy = static_cast<double>(busy1 - busy0) / static_cast<double>(std::max(1LL, total1 - total0));
  return r;
}

[[noreturn]] void fail(const std::string& what, const Program* program = nullptr) {
  std::fprintf(stderr, "bench_rest: %s\n", what.c_str());
  if (program) std::fprintf(stderr, "%s\n", program->console().c_str());
  std::exit(1);
}

Rest bare_view(const Home& home) {
  const fs::path out = home.dir / "bare.txt";
  std::fflush(stdout);  // or the child would print what is buffered again
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen(out.c_str(), "w", stdout)) _exit(126);
    execl(BENCH_REST_BARE, BENCH_REST_BARE, BENCH_REST_STYLESHEET, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!wait_for([&] { return read_all(out).find("painted") != std::string::npos; }, 60s)) fail("bare view never painted");
  std::this_thread::sleep_for(kSettle);
  Rest r = measure(pid);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return r;
}

// Signed in as a teacher does: the one-time code typed into the dialogs.
void sign_in(Program& program) {
  if (!program.click(button("LOGIN"))) fail("no LOGIN to click", &program);
  if (!program.fill("#emailInput", standin::kValidEmail)) fail("no e-mail field", &program);
  if (!program.click(button("Send OTP"))) fail("no Send OTP to click", &program);
  if (!program.fill("#otpInput", standin::kValidOtp)) fail("no code field", &program);
  if (!program.click(button("Verify OTP"))) fail("no Verify OTP to click", &program);
  if (!program.wait_true(button("CREATE"), 60s)) fail("no menu after signing in", &program);
}

// From the menu to the marking screen of a new, empty project.
void open_marking(Program& program) {
  if (!program.wait_true(kNoNotice, 30s) || !program.click(button("CREATE"))) fail("no CREATE to click", &program);
  if (!choose(program, "#f_class", "CLASS_1")) fail("no class to choose", &program);
  if (!choose(program, "#f_ass", "WORK_CLASS_1_A")) fail("no assessment to choose", &program);
  if (!program.click(by_text("button", "SAVE"))) fail("no SAVE to click", &program);
  if (!program.wait_true(exists(".swal2-popup.swal2-show"))) fail("no confirmation", &program);
  std::this_thread::sleep_for(800ms);  // the dialog has opened
  if (!program.click(css(".swal2-popup.swal2-show .swal2-confirm"))) fail("no YES to click", &program);
  if (!program.wait_true(body_has("No Student submissions yet. Try adding some documents."), 60s))
    fail("no marking screen", &program);
}

void settle(Program& program) {
  if (!program.wait_true(kNoNotice + " && " + kNoDialog, 30s)) fail("a notice or dialog stays open", &program);
  std::this_thread::sleep_for(kSettle);
}

void print(const char* name, const Rest& r, const Rest* bare) {
  std::printf("  %-28s host %6.3f s + web %6.3f s = %6.3f CPU-s in %5.2f s = %5.1f%% of a core", name, r.host_s,
              r.web_s, r.total(), r.wall_s, 100 * r.core());
  if (bare) {
    const double ratio = r.core() / bare->core();
    std::printf("  %.2fx %s", ratio, ratio <= kBar ? "ok" : "OVER");
  }
  std::printf("  (machine %3.0f%% busy)\n", 100 * r.machine_busy);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  standin::Server service(BRISKLET_E2E_PORT);
  std::vector<double> ratios[3], bare_cores;
  const char* screens[3] = {"login screen", "menu screen (signed in)", "marking screen (empty)"};
  std::printf("screens at rest, CPU over %lld s windows, %d rounds, %ld cores\n",
              static_cast<long long>(std::chrono::seconds(kWindow).count()), rounds, sysconf(_SC_NPROCESSORS_ONLN));
  for (int round = 1; round <= rounds; ++round) {
    std::printf("round %d (load average %s)\n", round, loadavg().c_str());
    Home home;
    const Rest bare = bare_view(home);
    print("bare view, acceleration off", bare, nullptr);
    bare_cores.push_back(bare.core());

    std::fflush(stdout);
    Program program(home, round, 1);
    if (!program.wait_true(button("LOGIN"), 60s)) fail("no login screen", &program);
    auto at_rest = [&](int s) {
      settle(program);
      const Rest r = measure(program.pid());
      print(screens[s], r, &bare);
      ratios[s].push_back(r.core() / bare.core());
    };
    at_rest(0);
    sign_in(program);
    if (!program.wait_true(by_text(".badge.bg-light", "42"))) fail("no credits on the menu", &program);
    at_rest(1);
    open_marking(program);
    at_rest(2);
  }
  std::printf("median of %d rounds: bare view %.1f%% of a core; bar: each screen <= %.1fx the bare view\n", rounds,
              100 * bench::median(bare_cores), kBar);
  for (int s = 0; s < 3; ++s) {
    const double m = bench::median(ratios[s]);
    std::printf("  %-28s %.2fx %s\n", screens[s], m, m <= kBar ? "ok" : "OVER");
  }
  return 0;
}
