// The root component on the headless page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cells.hpp"
#include "embedded/NOTIFY_SCRIPT.hpp"
#include "embedded/PROGRAM_STYLESHEET.hpp"
#include "lib/util/open_project.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "root/app.hpp"
#include "root/route.hpp"
#include "service/standin_env.hpp"
#include "support/cells_env.hpp"
#include "ui/headless/page.hpp"
#include "ui/render.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace fs = std::filesystem;
using namespace model::data;

namespace {

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brisklet-root-XXXXXX";
    dir_ = mkdtemp(tmpl);
    test_support::put_data(AppProps{dir_});
    test_support::blank_filled_cells();
    // The root's key check and credits poll go to the stand-in service.
    lib::util::service_test::set_base_url(service_test_env::stand_in().base_url());
    lib::util::service_test::set_ca_file(standin::Server::ca_file());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the encrypted configuration to config.vxc in the project folder, the file the root
  // reads on its first render.
  void store_config(const AppConfig& config) {
    lib::util::save_config_encrypted(dir_, config);
    ASSERT_TRUE(fs::is_regular_file(dir_ / "config.vxc"));
  }

  fs::path dir_;
};

// A root that shows a probe instead of the screens, to reach the root's signals
// and a scope below the router.
std::optional<root::RootSignals> g_root;
// Set on every render of the probe screen; a ScopeGuard on it lets the test call navigator() and
// the open-project call as code inside the router would.
ui::Scope* g_screen = nullptr;
ui::Node probe_screen() {
  g_screen = ui::current_scope();
  return ui::el("p").text("probe");
}
// Parses and names paths as Route does, but every route renders the probe screen, so navigation
// changes current() without building the real screens.
struct ProbeRoute {
  Route r;
  static std::optional<ProbeRoute> from_str(std::string_view text) {
    auto parsed = Route::from_str(text);
    if (!parsed) return std::nullopt;
    return ProbeRoute{*parsed};
  }
  std::string_view path() const { return r.path(); }
  ui::Node render(int) const { return ui::component(probe_screen); }
};
ui::Node probe_root() {
  // Reassigned on each render, so every test reads the signals of the root it built itself.
  g_root = root::use_root_signals();
  return ui::router<ProbeRoute>();
}

TEST_F(RootTest, FirstStartWritesABlankConfigurationAndStartsNoKeyCheck) {
  ui::headless::HeadlessPage page;
  // Stdout is captured around the Renderer's construction because the root loads its configuration
  // during the first render.
  testing::internal::CaptureStdout();
  ui::Renderer renderer(page, ui::component(probe_root));
  const std::string out = testing::internal::GetCapturedStdout();
  // With no config.vxc the load fails, and a blank configuration is written with its project
  // folder taken from the props.
  EXPECT_NE(out.find("Cant load config\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "config.vxc"));
  ASSERT_NE(APP_CONFIG.get(), nullptr);
  EXPECT_EQ(APP_CONFIG.get()->read()->project_folder, dir_.string());
  EXPECT_EQ(APP_CONFIG.get()->read()->api_key, "");
  ASSERT_TRUE(g_root);
  // An empty key starts no key check, so auto_login and credits keep their start values.
  EXPECT_FALSE(g_root->api_key.peek().value);
  EXPECT_FALSE(g_root->auto_login.peek().value);
  EXPECT_EQ(g_root->api_key_value.peek().value, "");
  EXPECT_EQ(g_root->credits.peek().value, 0.0f);
}

TEST_F(RootTest, AStoredKeyAndEmailAreCheckedAtStartAndNeverReachTheConsole) {
  // The first three values are the folder, the key and the email; the last two, like the key, are
  // checked against stdout below.
  store_config({dir_.string(), standin::kValidKey, standin::kValidEmail, "https://s3.example", "eu-west-1",
                "S3ACCESS_x", "S3SECRET_y"});
  ui::headless::HeadlessPage page;
  testing::internal::CaptureStdout();
  std::string out;
  {
    ui::Renderer renderer(page, ui::component(probe_root));
    EXPECT_TRUE(g_root->api_key.peek().value) << "set before the first screen shows";
    EXPECT_FALSE(g_root->auto_login.peek().value);
    EXPECT_EQ(g_root->api_key_value.peek().value, standin::kValidKey);
    EXPECT_EQ(APP_CONFIG.get()->read()->user_email, standin::kValidEmail);
    EXPECT_TRUE(ui::run_until([] { return g_root->auto_login.peek().value; })) << "the key check accepted the key";
    EXPECT_TRUE(ui::run_until([] { return g_root->credits.peek().value != 0.0f; })) << "the credits poller runs";
    // Capture ends inside the block while the renderer still lives, so nothing printed by its
    // teardown lands in out.
    out = testing::internal::GetCapturedStdout();
  }
  const auto line_at = out.find("Config ");
  ASSERT_NE(line_at, std::string::npos) << out;
  const std::string line = out.substr(line_at, out.find('\n', line_at) - line_at);
  EXPECT_TRUE(line.ends_with(" loaded")) << line;
  EXPECT_NE(line.find(standin::kValidEmail), std::string::npos) << line;
  // Exactly one validate-key request, although the loop ran for both waits above.
  EXPECT_EQ(service_test_env::stand_in().received("/api/validate-key").size(), 1u) << "checked once";
  for (const char* secret : {standin::kValidKey, "S3ACCESS_x", "S3SECRET_y"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

TEST_F(RootTest, AKeyWithoutEmailIsKeptButStartsNoKeyCheck) {
  // A key with an empty email is kept in api_key_value but leaves the api_key flag false.
  store_config({dir_.string(), "KEY_only", "", "", "", "", ""});
  ui::headless::HeadlessPage page;
  ui::Renderer renderer(page, ui::component(probe_root));
  EXPECT_FALSE(g_root->api_key.peek().value);
  EXPECT_EQ(g_root->api_key_value.peek().value, "KEY_only");
}

TEST_F(RootTest, AnUnreadableConfigurationLeavesTheDefaults) {
  const std::string junk = "not a configuration file at all";
  { std::ofstream(dir_ / "config.vxc", std::ios::binary) << junk; }
  ui::headless::HeadlessPage page;
  testing::internal::CaptureStdout();
  ui::Renderer renderer(page, ui::component(probe_root));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Cant load config\n"), std::string::npos);
  // Unlike a missing file, an unreadable one is not replaced: the defaults stay in memory only,
  // and the junk is still on disk.
  EXPECT_EQ(*APP_CONFIG.get()->read(), AppConfig{});
  std::ifstream in(dir_ / "config.vxc", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk) << "the file is left alone";
}

// Renders the full app instead of the probe: ten fixed head nodes, the router's screen as node 11
// and the notify script last.
TEST_F(RootTest, ThePageHeadHasItsTwelveNodesInOrder) {
  ui::headless::HeadlessPage page;
  ui::Renderer renderer(page, ui::component(::app));
  const auto& nodes = page.root().children();
  ASSERT_GE(nodes.size(), 12u);
  const std::vector<std::string> head_tags = {"style", "link",   "style", "link",  "style",
                                              "script", "script", "style", "script", "script"};
  for (std::size_t i = 0; i < head_tags.size(); ++i) EXPECT_EQ(nodes[i]->tag(), head_tags[i]) << "node " << i + 1;
  EXPECT_EQ(nodes.back()->tag(), "script");
  EXPECT_EQ(nodes.back()->text_content(), lib::util::NOTIFY_SCRIPT);
  // node 8: the program's stylesheet, after the library stylesheets
  EXPECT_EQ(nodes[7]->text_content(), root::PROGRAM_STYLESHEET);
  // node 11: the router's screen for "/"
  EXPECT_NE(page.by_text("LOGIN"), nullptr);

  // Fonts and icons come from the program's own scheme, never a public host.
  EXPECT_EQ(nodes[1]->attr("rel"), "stylesheet");
  EXPECT_EQ(nodes[1]->attr("href"), "brisklet://app/web/montserrat/montserrat.css");
  EXPECT_EQ(nodes[3]->attr("href"), "brisklet://app/web/fontawesome/css/all.min.css");
  // The indexes are zero-based; the messages add one to match the node numbers used in the
  // comments.
  struct Marker {
    std::size_t index;
    const char* text;
  };
  const Marker markers[] = {{2, "Bootstrap  v5.3.3"}, {5, "jQuery v3.7.1"}, {6, "11.26.3"},
                            {8, "Bootstrap v5.3.3"}, {9, "data-notify=\"container\""}};
  for (const auto& m : markers) {
    EXPECT_NE(nodes[m.index]->text_content().find(m.text), std::string::npos) << "node " << m.index + 1;
  }
}

// Only a file that reads is opened: one that does not leaves the screen, the open
// project and the open file as they were.
TEST_F(RootTest, OpeningAProjectSetsTheOpenFileAndMovesToTheMarkingScreenOnlyWhenItReads) {
  // Starts from a default project; its id is kept to show at the end that an opened file replaced
  // it.
  APP_PROJECT.set(ProjectFile{});
  const std::string first_id = APP_PROJECT.get()->read()->id;
  ProjectFile saved;
  saved.name = "Opened Work";
  lib::util::save_project_encrypt(dir_, saved, false);
  // save_project_encrypt names the file after the project, so the saved one is found as Opened
  // Work.vxp.
  const std::string good = (dir_ / "Opened Work.vxp").string();
  const std::string missing = (dir_ / "gone.vxp").string();

  ui::headless::HeadlessPage page;
  ui::Renderer renderer(page, ui::component(probe_root));
  struct Case {
    std::string path;
    bool opened;
    std::string name_after;
  };
  // The missing file is tried both before and after the good one: a failed open leaves the default
  // name the first time and the opened project's name the second, with no reset.
  const Case cases[] = {{missing, false, "Sample Assessment"}, {good, true, "Opened Work"}, {missing, false, "Opened Work"}};
  for (const auto& c : cases) {
    {
      // Each case starts on /tab_menu so that a move to /tab_new after the open can be seen; the
      // call is made from below the router to reach its navigator.
      ui::ScopeGuard below_router(g_screen);
      ui::navigator().push(std::string("/tab_menu"));
    }
    // flush lets the navigation take effect before the open call.
    ui::flush();
    {
      ui::ScopeGuard below_router(g_screen);
      lib::util::call_open_project(c.path);
      EXPECT_EQ(ui::navigator().current(), c.opened ? "/tab_new" : "/tab_menu") << c.path;
    }
    ui::flush();
    // file_open is expected to hold the path only after a case that opened.
    EXPECT_EQ(g_root->file_open.peek().value, c.opened ? c.path : "") << c.path;
    EXPECT_EQ(APP_PROJECT.get()->read()->name, c.name_after) << c.path;
  }
  EXPECT_NE(APP_PROJECT.get()->read()->id, first_id);
}

}  // namespace
