// GtkDesktop::open_default through the real GIO lookup: a private XDG data and
// config home whose mimeapps.list maps text/plain and https to two small desktop
// entries that record the arguments they were started with.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.hpp"
#include "platform/gui/gtk_desktop.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path g_home;  // the private XDG homes, and the working directory of the test

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The arguments the recorder of `which` ("files" or "web") got, one launch per
// line, arguments separated by NUL; waits up to `wait` for a launch to show.
std::vector<std::string> launches(const std::string& which, std::chrono::milliseconds wait) {
  const fs::path record = g_home / (which + ".args");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  std::this_thread::sleep_for(100ms);  // a second launch would show by now
  std::ifstream in(record, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void forget_launches() {
  fs::remove(g_home / "files.args");
  fs::remove(g_home / "web.args");
}

std::string args(std::initializer_list<std::string> list) {
  std::string out;
  for (const auto& a : list) out += a + '\0';
  return out;
}

// Set before GIO first looks at the desktop entries (it keeps what it found).
void make_private_desktop() {
  char tmpl[] = "/tmp/brisklet-default-app-XXXXXX";
  g_home = mkdtemp(tmpl);
  const fs::path recorder = g_home / "record.sh";
  write_file(recorder, "#!/bin/sh\n# $1: which recorder; the rest: the arguments it was started with\n"
                       "out=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >>\"$out\"\n"
                       "printf '\\n' >>\"$out\"\n");
  fs::permissions(recorder, fs::perms::owner_all);
  const fs::path apps = g_home / "data" / "applications";
  write_file(apps / "brisklet-test-files.desktop",
             "[Desktop Entry]\nType=Application\nName=Files recorder\nNoDisplay=true\nMimeType=text/plain;\n"
             "Exec=" + recorder.string() + " " + (g_home / "files.args").string() + " %f\n");
  write_file(apps / "brisklet-test-web.desktop",
             "[Desktop Entry]\nType=Application\nName=Web recorder\nNoDisplay=true\n"
             "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n"
             "Exec=" + recorder.string() + " " + (g_home / "web.args").string() + " %u\n");
  write_file(g_home / "config" / "mimeapps.list",
             "[Default Applications]\ntext/plain=brisklet-test-files.desktop\n"
             "x-scheme-handler/https=brisklet-test-web.desktop\nx-scheme-handler/http=brisklet-test-web.desktop\n");
  setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  fs::current_path(g_home);  // where "$(touch pwned)" would leave its file
}

TEST(DefaultApplication, AFileArrivesAsOneArgumentAndNothingIsRunByAShell) {
  forget_launches();
  const fs::path doc = g_home / "Term 1; $(touch pwned) 'x'.txt";
  write_file(doc, "essay\n");
  platform::gui::GtkDesktop desktop(nullptr);
  auto opened = desktop.open_default(doc.string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(launches("files", 5s), std::vector<std::string>{args({doc.string()})});
  EXPECT_FALSE(fs::exists(g_home / "pwned"));
  EXPECT_TRUE(launches("web", 0ms).empty());
}

TEST(DefaultApplication, AFileUriArrivesAsItsPath) {
  forget_launches();
  const fs::path doc = g_home / "Größe 1 #2 100%.txt";
  write_file(doc, "essay\n");
  auto uri = platform::file_uri(doc.string());
  ASSERT_TRUE(uri.ok()) << uri.error();
  platform::gui::GtkDesktop desktop(nullptr);
  auto opened = desktop.open_default(*uri);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(launches("files", 5s), std::vector<std::string>{args({doc.string()})});
  EXPECT_TRUE(launches("web", 0ms).empty());
}

TEST(DefaultApplication, AWebAddressGoesToTheSchemeHandlerAsItIs) {
  forget_launches();
  const std::string url = "https://service.example/feedback/AB12?x=1&y=$(touch%20pwned)";
  platform::gui::GtkDesktop desktop(nullptr);
  auto opened = desktop.open_default(url);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(launches("web", 5s), std::vector<std::string>{args({url})});
  EXPECT_FALSE(fs::exists(g_home / "pwned"));
  EXPECT_TRUE(launches("files", 0ms).empty());
}

TEST(DefaultApplication, WhatNamesNoFileFailsAndStartsNothing) {
  forget_launches();
  platform::gui::GtkDesktop desktop(nullptr);
  // Not an http(s) address, so each is a path, and none of them exists.
  for (const std::string& target : {(g_home / "gone.txt").string(), std::string("gone.txt"),
                                   std::string("file://") + (g_home / "gone.txt").string(),
                                   std::string("javascript:alert(1)")}) {
    auto opened = desktop.open_default(target);
    EXPECT_FALSE(opened.ok()) << target;
  }
  EXPECT_TRUE(launches("files", 500ms).empty());
  EXPECT_TRUE(launches("web", 0ms).empty());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  make_private_desktop();
  gtk_init_check(&argc, &argv);  // a display gives the launch its context; none is needed
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(g_home, ignored);
  return status;
}
