// The runs on the headless page against the stand-in service: a marking screen
// stand-in (timer signals, the submissions list) above a toolbar stand-in that
// owns the three runs' busy and stop signals and the progress map, and a footer
// that records every progress map it renders. Console output is captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "model/data.hpp"
#include "platform/http/client.hpp"
#include "support/console.hpp"
#include "support/standin/client_env.hpp"
#include "support/standin/standin.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "view/new/runs.hpp"

namespace runs_test {

namespace fs = std::filesystem;
using namespace model::data;
using view::new_::ProgressMap;
using view::new_::ProgressSignal;

struct Shared {
  ui::Scope* toolbar = nullptr;
  std::optional<ui::Signal<SigTimer>> timer;
  std::optional<lib::util::SubmissionsSignal> list;
  std::optional<view::new_::UploadSignals> upload;
  std::optional<view::new_::IdentifySignals> identify;
  std::optional<view::new_::MarkSignals> mark;
  std::vector<ProgressMap> footer_maps;  // what the footer rendered, in order
  std::vector<bool> timer_seen;          // the timer's state at each footer render
};
inline Shared g;

inline ui::Node footer() {
  const ProgressMap& map = g.upload->progress.read();
  g.timer_seen.push_back(g.timer->read().value);
  if (g.footer_maps.empty() || g.footer_maps.back() != map) g.footer_maps.push_back(map);
  ui::Node bar = ui::el("div").attr("id", "progress_message");
  return bar;
}

inline ui::Node toolbar() {
  g.toolbar = ui::current_scope();
  auto progress = ui::use_signal([] { return ProgressMap{}; });
  auto up_busy = ui::use_signal([] { return SigToolUploading{}; });
  auto up_stop = ui::use_signal([] { return SigToolCancel{}; });
  auto id_busy = ui::use_signal([] { return SigToolIdentify{}; });
  auto id_stop = ui::use_signal([] { return SigToolCancelIdent{}; });
  auto mk_busy = ui::use_signal([] { return SigToolMark{}; });
  auto mk_stop = ui::use_signal([] { return SigToolCancelMark{}; });
  g.upload = view::new_::UploadSignals{*g.list, up_busy, up_stop, progress};
  g.identify = view::new_::IdentifySignals{*g.list, id_busy, id_stop, progress};
  g.mark = view::new_::MarkSignals{*g.list, mk_busy, mk_stop, progress};
  return ui::component(footer);
}

inline ui::Node marking_screen() {
  g.timer = ui::use_context_provider([] { return ui::Signal<SigTimer>(); });
  ui::use_context_provider([] { return ui::Signal<SigElapsed>(); });
  g.list = ui::use_context_provider([] { return lib::util::SubmissionsSignal(); });
  return ui::component(toolbar);
}

using test_support::stand_in;

class RunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brisklet-runs-XXXXXX";
    dir_ = mkdtemp(tmpl);
    AppConfig config;
    config.project_folder = dir_.string();
    config.api_key = standin::kValidKey;
    ProjectFile project;
    project.id = "WORK_7";
    project.class_id = "CLASS_3";
    if (!APP_CONFIG.set(config)) *APP_CONFIG.get()->write() = config;
    if (!APP_PROJECT.set(project)) *APP_PROJECT.get()->write() = project;

    test_support::use_fresh_stand_in();
    stand_in().set_polls_until_done(1);
    ui::clock::set_speedup(1000);

    g = Shared{};
    ui::set_current_page(&page_);
    renderer_.emplace(page_, ui::component(marking_screen));
    ASSERT_NE(g.toolbar, nullptr);
    console_.emplace();
  }

  void TearDown() override {
    const auto [out, err] = console_ ? console_->finish() : support::TestConsole::Seen{};
    console_.reset();
    if (HasFailure()) std::fprintf(stderr, "-- standard output --\n%s-- standard error --\n%s", out.c_str(), err.c_str());
    // Whatever a run did, the API key never reaches the console.
    EXPECT_EQ(out.find(standin::kValidKey), std::string::npos);
    EXPECT_EQ(err.find(standin::kValidKey), std::string::npos);
    stand_in().clear_all();
    renderer_.reset();
    ui::set_current_page(nullptr);
    ui::clock::set_speedup(1);
    fs::remove_all(dir_);
  }

  // Starts a run as its toggle does: busy on, stop off, a task bound to the toolbar.
  template <class Signals, class Run>
  void start(const Signals& s, Run run) {
    ui::ScopeGuard below(g.toolbar);
    s.busy.set({true});
    s.stop.set({false});
    ui::spawn(run(s));
    ui::flush();
  }
  void start_upload() { start(*g.upload, view::new_::run_batch_upload); }
  void start_identify() { start(*g.identify, view::new_::run_identify); }
  void start_marking() { start(*g.mark, view::new_::run_marking); }

  // Runs the main loop until the toolbar's runs have ended.
  bool settle(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    bool ended = ui::run_until([] { return g.toolbar->tasks().size() == 0; }, limit);
    ui::flush();
    return ended;
  }

  // Console text since the last take.
  std::string take_out() { return console_->take_out(); }
  std::string take_err() { return console_->take_err(); }

  // The calls of every notice script, in order: " notify('success','top','right', \"...\"); ".
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (auto& e : page_.evaluations()) {
      auto at = e.script().rfind(" notify");
      if (at != std::string::npos) out.push_back(e.script().substr(at));
    }
    return out;
  }
  static std::string notice(const std::string& kind, const std::string& text) {
    return " notify('" + kind + "','top','right', \"" + text + "\"); ";
  }

  // A document of the given size in the test's folder.
  std::string document(const std::string& name, std::size_t size = 3000) {
    auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
    return path.string();
  }

  fs::path dir_;
  ui::headless::HeadlessPage page_;
  std::optional<ui::Renderer> renderer_;
  std::optional<support::TestConsole> console_;
};

// An entry in one of the states the runs tell apart.
inline ProjectEntries entry(const std::string& n, const std::string& path) {
  ProjectEntries e;
  e.id = "ATT_" + n;
  e.sid = "SUB_" + n;
  e.path = path;
  e.is_new = true;
  return e;
}
inline ProjectEntries uploaded(ProjectEntries e) {
  e.is_new = false;
  e.is_uploaded = true;
  return e;
}
inline ProjectEntries named(ProjectEntries e, std::string name = "Grace Hopper") {
  e.is_new = false;
  e.is_name_saved = true;
  e.name = std::move(name);
  return e;
}

inline void set_list(std::vector<ProjectEntries> entries) { g.list->set(lib::util::share_entries(std::move(entries))); }
inline std::vector<ProjectEntries> list_now() { return lib::util::plain_entries(g.list->peek()); }

}  // namespace runs_test
