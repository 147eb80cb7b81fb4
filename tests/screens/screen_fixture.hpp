// The program's screens on the headless page: the real root signals and router
// over Route, the service client pointed at the stand-in, a fake desktop whose
// choosers answer what a test queued, and every console line captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cells.hpp"
#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "model/data.hpp"
#include "platform/desktop.hpp"
#include "platform/http/client.hpp"
#include "root/app.hpp"
#include "root/route.hpp"
#include "support/cells_env.hpp"
#include "support/console.hpp"
#include "support/standin/client_env.hpp"
#include "support/standin/standin.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace screen_test {

namespace fs = std::filesystem;
using namespace model::data;

// Choosers that answer from queues (an empty queue cancels) and record each call.
class FakeDesktop final : public platform::Desktop {
 public:
  std::deque<std::optional<fs::path>> folders, files;
  std::vector<std::optional<fs::path>> folder_starts;
  std::vector<std::pair<std::string, std::string>> file_filters;
  std::vector<std::string> opened;

  std::optional<fs::path> pick_folder(const std::optional<fs::path>& start) override {
    folder_starts.push_back(start);
    return take(folders);
  }
  std::optional<fs::path> pick_file(std::string_view name, std::string_view ext) override {
    file_filters.emplace_back(name, ext);
    return take(files);
  }
  platform::Status open_default(std::string_view what) override {
    opened.emplace_back(what);
    return platform::Ok{};
  }

 private:
  static std::optional<fs::path> take(std::deque<std::optional<fs::path>>& q) {
    if (q.empty()) return std::nullopt;
    auto v = q.front();
    q.pop_front();
    return v;
  }
};

struct Root {
  std::optional<root::RootSignals> signals;
  ui::Navigator* nav = nullptr;
  std::string start = "/";
};
inline Root g;

inline ui::Node probe() {
  g.nav = &ui::navigator();
  return ui::empty();
}

// Route with a probe beside each screen, to reach the navigator.
struct ProbedRoute {
  Route r;
  static std::optional<ProbedRoute> from_str(std::string_view text) {
    auto parsed = Route::from_str(text);
    if (!parsed) return std::nullopt;
    return ProbedRoute{*parsed};
  }
  std::string_view path() const { return r.path(); }
  ui::Node render(int level) const { return ui::fragment({r.render(level), ui::component(probe)}); }
};

inline ui::Node test_root() {
  g.signals = root::use_root_signals();
  return ui::router<ProbedRoute>(g.start);
}

using test_support::stand_in;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = {};  // nothing of an earlier test of the process
    char tmpl[] = "/tmp/brisklet-screens-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ / "projects");
    test_support::put_data(AppProps{dir_});
    test_support::blank_filled_cells();
    test_support::put_project(ProjectFile{});

    test_support::use_fresh_stand_in();
    stand_in().set_version("2");
    platform::set_desktop(&desktop_);
    ui::set_current_page(&page_);
  }

  void TearDown() override {
    unmount();
    const auto [out, err] = console_ ? console_->finish() : support::TestConsole::Seen{};
    console_.reset();
    // Failure messages were written while standard output was captured.
    if (HasFailure()) std::fprintf(stderr, "---- console of the test ----\n%s\n---- standard error ----\n%s\n", out.c_str(), err.c_str());
    // Whatever a test did, the API key never reaches the console.
    EXPECT_EQ(out.find(standin::kValidKey), std::string::npos) << out;
    EXPECT_EQ(err.find(standin::kValidKey), std::string::npos) << err;
    ui::set_current_page(nullptr);
    platform::set_desktop(nullptr);
    stand_in().release_stalled();
    fs::remove_all(dir_);
  }

  // The stored configuration the root loads; then the root mounts at `start`.
  void mount(const std::string& start, AppConfig config) {
    lib::util::save_config_encrypted(dir_, config);
    page_.evaluations().clear();  // the save's own notice
    g.start = start;
    if (!console_) console_.emplace();
    renderer_.emplace(page_, ui::component(test_root));
    ui::flush();
  }
  void mount(const std::string& start) { mount(start, config_with_folder()); }

  void unmount() {
    renderer_.reset();
    g.nav = nullptr;
  }

  AppConfig config_with_folder() const {
    AppConfig c;
    c.project_folder = (dir_ / "projects").string();
    c.user_email = standin::kValidEmail;
    return c;
  }
  // A signed-in account: key and e-mail (the root then checks the key at start).
  AppConfig signed_in() const {
    AppConfig c = config_with_folder();
    c.api_key = standin::kValidKey;
    return c;
  }

  std::string path() const { return g.nav ? g.nav->current() : std::string(); }
  root::RootSignals& root_signals() { return *g.signals; }

  bool wait(const std::function<bool()>& done) {
    bool ok = ui::run_until([&] {
      ui::flush();
      return done();
    });
    ui::flush();
    return ok;
  }

  // Waits until the console (standard output or error) shows the fragment.
  bool wait_out(std::string_view fragment) {
    return wait([&] { return take_out(), out_all_.find(fragment) != std::string::npos; });
  }
  bool wait_err(std::string_view fragment) {
    return wait([&] { return take_err(), err_all_.find(fragment) != std::string::npos; });
  }

  // Console text since the last take; out_all_ and err_all_ gather what was
  // taken, for the tests to search and clear.
  std::string take_out() {
    std::string s = console_ ? console_->take_out() : std::string();
    out_all_ += s;
    return s;
  }
  std::string take_err() {
    std::string s = console_ ? console_->take_err() : std::string();
    err_all_ += s;
    return s;
  }

  ui::headless::DomNode& need_text(std::string_view text) {
    auto* n = page_.by_text(text);
    if (!n) {
      ADD_FAILURE() << "no element shows " << text << " in " << page_.html();
      static ui::headless::DomNode none;
      return none;
    }
    return *n;
  }
  bool shows(std::string_view text) { return page_.by_text(text) != nullptr; }
  bool evaluated(std::string_view fragment) { return page_.find_evaluation(fragment) != nullptr; }
  // The scripts evaluated, each without the bridge script in front.
  std::vector<std::string> snippets() {
    std::vector<std::string> out;
    for (auto& e : page_.evaluations()) {
      std::string_view s = e.script();
      if (s.starts_with(lib::util::BRIDGE_SCRIPT)) s.remove_prefix(lib::util::BRIDGE_SCRIPT.size());
      out.emplace_back(s);
    }
    return out;
  }
  bool noticed() {
    for (const auto& s : snippets())
      if (s.starts_with(" notify(")) return true;
    return false;
  }

  fs::path dir_;
  FakeDesktop desktop_;
  ui::headless::HeadlessPage page_;
  std::optional<ui::Renderer> renderer_;
  std::optional<support::TestConsole> console_;  // from the first mount on
  std::string out_all_, err_all_;
};

}  // namespace screen_test
