// A stand-in marking screen on the headless page, below a router, with the root's
// and the marking screen's shared values, the service client pointed at the
// stand-in service, and every console line captured. Every page evaluation is
// checked to happen with no cell lock held.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/dispatch.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "model/data.hpp"
#include "platform/http/client.hpp"
#include "support/cells_env.hpp"
#include "support/console.hpp"
#include "support/standin/client_env.hpp"
#include "support/standin/standin.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace dispatch_test {

namespace fs = std::filesystem;
using namespace model::data;

struct Shared {
  ui::Scope* marking = nullptr;  // the marking screen's scope, while it is shown
  ui::Scope* other = nullptr;    // the other screen's scope, while it is shown
  ui::Navigator* nav = nullptr;
  std::optional<ui::Signal<SigApiKeyValue>> key_value;
  std::optional<ui::Signal<SigFileOpen>> file_open;
  std::optional<ui::Signal<SigRefSaved>> ref_saved;
  std::optional<ui::Signal<SigClassPicked>> class_picked;
  std::optional<ui::Signal<SigTimer>> timer;
  std::optional<ui::Signal<SigElapsed>> elapsed;
  std::optional<lib::util::SubmissionsSignal> list;
};
inline Shared g;

inline ui::Node marking_screen() {
  g.marking = ui::current_scope();
  g.nav = &ui::navigator();
  g.ref_saved = ui::use_context_provider([] { return ui::Signal<SigRefSaved>(); });
  g.class_picked = ui::use_context_provider([] { return ui::Signal<SigClassPicked>(SigClassPicked{true}); });
  g.timer = ui::use_context_provider([] { return ui::Signal<SigTimer>(); });
  g.elapsed = ui::use_context_provider([] { return ui::Signal<SigElapsed>(); });
  g.list = ui::use_context_provider([] { return lib::util::SubmissionsSignal(); });
  return ui::el("p").text("marking");
}

inline ui::Node other_screen() {
  g.marking = nullptr;
  g.other = ui::current_scope();
  return ui::el("p").text("other");
}

inline ui::Node test_root() {
  g.key_value = ui::use_context_provider([] { return ui::Signal<SigApiKeyValue>(SigApiKeyValue{standin::kValidKey}); });
  g.file_open = ui::use_context_provider([] { return ui::Signal<SigFileOpen>(); });
  return ui::router(
      [](const std::string& path) -> ui::Node {
        if (path == "/tab_new") return ui::component(marking_screen);
        return ui::component(other_screen);
      },
      [](std::string_view) { return true; }, "/tab_new");
}

// The headless page, failing the test when a script is evaluated while a cell
// lock is held (a page evaluation may wait on the page, and the lock with it).
class LockCheckingPage : public ui::headless::HeadlessPage {
 public:
  ui::Receiver<ui::Json> eval(const std::string& script) override {
    const bool config_held = APP_CONFIG.get() && APP_CONFIG.get()->held();
    const bool project_held = APP_PROJECT.get() && APP_PROJECT.get()->held();
    EXPECT_FALSE(config_held) << "APP_CONFIG's lock is held while evaluating:\n" << script.substr(script.size() > 200 ? script.size() - 200 : 0);
    EXPECT_FALSE(project_held) << "APP_PROJECT's lock is held while evaluating:\n" << script.substr(script.size() > 200 ? script.size() - 200 : 0);
    return HeadlessPage::eval(script);
  }
};

using test_support::stand_in;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = {};  // nothing of an earlier test of the process
    lib::util::let_go_project_file();
    char tmpl[] = "/tmp/brisklet-dispatch-XXXXXX";
    dir_ = mkdtemp(tmpl);
    AppConfig config;
    config.api_key = standin::kValidKey;
    config.user_email = standin::kValidEmail;
    ASSERT_NO_FATAL_FAILURE(test_support::fill_cells(dir_, config));

    test_support::use_fresh_stand_in();
    ui::clock::set_speedup(1000);

    ui::set_current_page(&page_);
    renderer_.emplace(page_, ui::component(test_root));
    ASSERT_NE(g.marking, nullptr);
    console_.emplace();
  }

  void TearDown() override {
    // The capture ends here, so that gtest's own report reaches the terminal.
    const auto [out, err] = console_ ? console_->finish() : support::TestConsole::Seen{};
    console_.reset();
    // gtest's failure messages went into the capture too: show them.
    if (HasFailure()) std::fprintf(stderr, "%s\n%s\n", out.c_str(), err.c_str());
    // Whatever a test did, the API key never reaches the console.
    EXPECT_EQ(out.find(standin::kValidKey), std::string::npos) << out;
    EXPECT_EQ(err.find(standin::kValidKey), std::string::npos) << err;
    renderer_.reset();
    ui::set_current_page(nullptr);
    ui::clock::set_speedup(1);
    fs::remove_all(dir_);
  }

  // Dispatches a page message as the marking screen's runner would (or, with
  // from, the runner of another screen).
  void dispatch(std::string_view message, ui::Scope* from = nullptr) {
    ui::ScopeGuard below(from ? from : g.marking);
    lib::util::handle_ipc_message(message);
    ui::flush();
  }

  // Console text since the last take (standard output, standard error).
  std::string take_out() { return console_->take_out(); }
  std::string take_err() { return console_->take_err(); }

  std::vector<std::string> scripts() {
    std::vector<std::string> out;
    for (auto& e : page_.evaluations()) out.push_back(e.script());
    return out;
  }
  bool evaluated(std::string_view fragment) { return page_.find_evaluation(fragment) != nullptr; }

  const AppConfig config() { return *APP_CONFIG.get()->read(); }

  fs::path dir_;
  LockCheckingPage page_;
  std::optional<ui::Renderer> renderer_;
  std::optional<support::TestConsole> console_;
};

inline ProjectEntries entry(std::string sid, bool uploaded = false) {
  ProjectEntries e;
  e.id = "ATT_" + sid;
  e.sid = std::move(sid);
  e.path = "/tmp/" + e.sid + ".pdf";
  e.is_uploaded = uploaded;
  e.is_new = !uploaded;
  return e;
}

// The marking screen's list, set and read as plain entries.
inline void set_list(std::vector<ProjectEntries> entries) { g.list->set(lib::util::share_entries(std::move(entries))); }
inline std::vector<ProjectEntries> list_now() { return lib::util::plain_entries(g.list->peek()); }

}  // namespace dispatch_test
