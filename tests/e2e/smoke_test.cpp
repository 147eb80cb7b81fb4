// The real program under Xvfb with a fresh home: it starts, writes its files,
// shows its page, and ends with status 0 when the user quits.
#include <gtest/gtest.h>  // before Xlib, whose macros (None, Bool) clash with it
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "e2e/process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using e2e::read_all;
using e2e::wait_for;

// The program, started with a fresh HOME, its console in two files.
class Program {
 public:
  explicit Program(const fs::path& home) : out_(home / "stdout.txt"), err_(home / "stderr.txt") {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no accessibility daemon writing into the console
      setenv("NO_AT_BRIDGE", "1", 1);
      freopen(out_.c_str(), "w", stdout);
      freopen(err_.c_str(), "w", stderr);
      execl(BRISKLET_PROGRAM, BRISKLET_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string out() const { return read_all(out_); }
  std::string err() const { return read_all(err_); }
  // The exit status once the process has ended within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) { return e2e::wait_exit(pid_, status_, timeout); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

Window find_window(Display* dpy, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_window(dpy, kids[i], title);
  if (kids) XFree(kids);
  return found;
}

// Presses Ctrl+Q in the window, as a user choosing Application > Quit by its key.
void press_quit(Display* dpy, Window w) {
  XRaiseWindow(dpy, w);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  XSync(dpy, False);
  std::this_thread::sleep_for(200ms);
  KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L), q = XKeysymToKeycode(dpy, XK_q);
  XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(dpy, q, True, CurrentTime);
  XTestFakeKeyEvent(dpy, q, False, CurrentTime);
  XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
  XSync(dpy, False);
}

TEST(Smoke, StartsShowsThePageAndQuitsWithStatusZero) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "run under xvfb-run";
  char tmpl[] = "/tmp/brisklet-e2e-XXXXXX";
  const fs::path home = mkdtemp(tmpl);
  const fs::path data = home / ".local" / "share" / "Brisklet";
  fs::create_directories(BRISKLET_ARTIFACTS);
  {
    Program program(home);
    ASSERT_TRUE(wait_for([&] { return program.out().find("Page loaded: brisklet://app/") != std::string::npos; }, 60s))
        << program.out() << program.err();
    const std::string out = program.out();
    EXPECT_NE(out.find("Data directory: \"" + data.string() + "\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Cant load config\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(data / "config.vxc"));
    EXPECT_TRUE(fs::is_regular_file(data / "Sample Assessment.vxp"));
    EXPECT_FALSE(fs::exists(data / "config.tmp"));
    // The data directory and the configuration hold the API key.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(data / "config.vxc").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    Window w = 0;
    ASSERT_TRUE(wait_for([&] { return (w = find_window(dpy, DefaultRootWindow(dpy), "Vellora Brisklet")) != 0; }, 10s));
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy, w, &attrs);
    EXPECT_EQ(attrs.width, 800);
    EXPECT_EQ(attrs.height, 600);

    // The page has painted once a screenshot of the window is no longer one flat colour.
    const fs::path shot = fs::path(BRISKLET_ARTIFACTS) / "e2e-start.png";
    const std::string cmd = "import -window " + std::to_string(w) + " '" + shot.string() + "'";
    EXPECT_TRUE(wait_for([&] { return std::system(cmd.c_str()) == 0 && fs::file_size(shot) > 1000u; }, 30s))
        << "the window stays blank";
    std::this_thread::sleep_for(1s);  // the kept picture shows the page settled
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    press_quit(dpy, w);
    EXPECT_EQ(program.wait_exit(10s), std::optional<int>(0)) << program.err();
  }
  XCloseDisplay(dpy);
  fs::remove_all(home);
}

}  // namespace
