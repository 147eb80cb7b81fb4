// The marking screen on the headless page below a router, with the root's shared
// values, the service client pointed at the stand-in service, runs that the test
// controls, and every console line captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "platform/desktop.hpp"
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
#include "ui/sleep.hpp"
#include "view/new/reference.hpp"
#include "view/new/screen.hpp"
#include "view/new/toolbar.hpp"

namespace marking_test {

namespace fs = std::filesystem;
using namespace model::data;
using namespace std::chrono_literals;
using ui::headless::DomNode;

struct Shared {
  std::string open_path;  // SigFileOpen when the root is made
  std::optional<ui::Signal<SigFileOpen>> file_open;
  std::optional<ui::Signal<SigCredits>> credits;
  std::optional<lib::util::SubmissionsSignal> list;  // handed to Add documents
  ui::Scope* toolbar = nullptr;                       // where Add documents ran
  ui::Scope* other = nullptr;                         // the screen of another path, while it shows
  view::new_::RunFunctions runs;
};
inline Shared g;

// A run that works until its stop is requested, then ends as every run does.
template <class S>
ui::Task<> run_until_stopped(S s) {
  while (!s.stop.peek().value) co_await ui::sleep_real(2ms);
  s.busy.set({false});
  s.stop.set({false});
}

// Every toolbar run works until its stop is requested.
inline void runs_until_stopped() {
  g.runs.upload = run_until_stopped<view::new_::UploadSignals>;
  g.runs.identify = run_until_stopped<view::new_::IdentifySignals>;
  g.runs.mark = run_until_stopped<view::new_::MarkSignals>;
}

inline ui::Task<> grab_list(lib::util::SubmissionsSignal list) {
  g.list = list;
  g.toolbar = ui::current_scope();
  co_return;
}

struct OtherPath {
  std::string path;
  bool operator==(const OtherPath&) const = default;
};

inline ui::Node other_screen(const OtherPath& props) {
  g.other = ui::current_scope();
  return ui::el("p").text("Screen " + props.path);
}

inline ui::Node test_root() {
  ui::use_context_provider([] { return ui::Signal<SigApiKeyValue>(SigApiKeyValue{standin::kValidKey}); });
  g.file_open = ui::use_context_provider([] { return ui::Signal<SigFileOpen>(SigFileOpen{g.open_path}); });
  g.credits = ui::use_context_provider([] { return ui::Signal<SigCredits>(SigCredits{1234.0f}); });
  ui::use_context_provider([] { return g.runs; });
  return ui::router(
      [](const std::string& path) -> ui::Node {
        if (path == "/tab_new") return ui::component(view::new_::TabNew);
        return ui::component(other_screen, OtherPath{path});
      },
      [](std::string_view) { return true; }, "/tab_new");
}

using test_support::stand_in;

// Records what the screen opens with the default handler.
struct FakeDesktop : platform::Desktop {
  std::optional<fs::path> pick_folder(const std::optional<fs::path>&) override { return std::nullopt; }
  std::optional<fs::path> pick_file(std::string_view, std::string_view) override { return std::nullopt; }
  platform::Status open_default(std::string_view target) override {
    opened.emplace_back(target);
    if (succeed) return platform::Ok{};
    return platform::Error{"no default application"};
  }
  std::vector<std::string> opened;
  bool succeed = true;
};

inline ProjectEntries entry(std::string sid) {
  ProjectEntries e;
  e.id = "ATT_" + sid;
  e.sid = "SUB_" + sid;
  e.path = "/tmp/work/" + sid + ".pdf";
  e.is_new = true;
  return e;
}

class MarkingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = {};  // nothing of an earlier test of the process
    lib::util::let_go_project_file();
    char tmpl[] = "/tmp/brisklet-marking-XXXXXX";
    dir_ = mkdtemp(tmpl);
    AppConfig config;
    config.api_key = standin::kValidKey;
    ASSERT_NO_FATAL_FAILURE(test_support::fill_cells(dir_, config));

    test_support::use_fresh_stand_in();
    ui::clock::set_speedup(1000);
    platform::set_desktop(&desktop_);
    g.runs.add = grab_list;
    ui::set_current_page(&page_);
    console_.emplace();
  }

  void TearDown() override {
    const auto [out, err] = console_ ? console_->finish() : support::TestConsole::Seen{};
    console_.reset();
    // Failures were written while standard output was captured: show them.
    if (HasFailure()) std::printf("%s\n--- standard error ---\n%s\n", out.c_str(), err.c_str());
    renderer_.reset();
    ui::set_current_page(nullptr);
    platform::set_desktop(nullptr);
    ui::clock::set_speedup(1);
    fs::remove_all(dir_);
  }

  // Shows the screen as after an open of open_path ("" : from the menu) and waits
  // until the class list request is over.
  void show(std::string open_path = "") {
    g.open_path = std::move(open_path);
    renderer_.emplace(page_, ui::component(test_root));
    ui::flush();
    settle();
  }
  void settle() {
    ASSERT_TRUE(ui::run_until([&] { return !page_.by_text(view::new_::CLASSES_MESSAGE); }, 10s)) << "the overlay stayed";
    ui::flush();
  }

  void set_project(ProjectFile p) { *APP_PROJECT.get()->write() = std::move(p); }
  ProjectFile project() { return *APP_PROJECT.get()->read(); }

  // Presses Add documents, which hands the test the screen's list.
  lib::util::SubmissionsSignal list() {
    if (!g.list) {
      EXPECT_TRUE(page_.click(page_.find_all([](const DomNode& n) { return n.attr("title") == "Add documents"; }).at(0)));
      ui::flush();
    }
    return *g.list;
  }
  void set_list(std::vector<ProjectEntries> entries) {
    list().set(lib::util::share_entries(std::move(entries)));
    ui::flush();
  }

  // Chooses the class and, once its assessments are offered, the assessment.
  void choose_reference(const std::string& class_id = "CLASS_1", const std::string& ass_id = "WORK_CLASS_1_A") {
    page_.change(page_.by_id("f_class"), class_id);
    ASSERT_TRUE(ui::run_until([&] { return page_.by_id("f_ass") && page_.by_id("f_ass")->children().size() == 3; }));
    page_.change(page_.by_id("f_ass"), ass_id);
  }
  // Presses SAVE and confirms the dialog it shows.
  void confirm_reference() {
    page_.click(page_.by_text("SAVE"));
    ui::flush();
    auto* dialog = page_.find_evaluation(" askProjectNew(); ");
    ASSERT_NE(dialog, nullptr);
    dialog->send(ui::Json(R"({"method_name":"do_save_project","payload":{}})"));
  }

  // Confirms the reference of a project without entries; the text of the project
  // file it wrote, once the empty table's card shows.
  std::string confirmed_file(const std::string& stem) {
    confirm_reference();
    EXPECT_TRUE(ui::run_until([&] { return page_.by_text("No Student submissions yet. Try adding some documents.") != nullptr; }));
    std::ifstream in(dir_ / "projects" / (stem + ".vxp"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  DomNode* titled(std::string_view title, std::size_t nth = 0) {
    auto all = page_.find_all([&](const DomNode& n) { return n.attr("title") == title; });
    return nth < all.size() ? all[nth] : nullptr;
  }
  std::vector<DomNode*> rows() {
    auto bodies = page_.by_tag("tbody");
    if (bodies.empty()) return {};
    return bodies[0]->children();
  }

  // Console text since the last take.
  std::string take_out() { return console_->take_out(); }
  std::string take_err() { return console_->take_err(); }
  bool evaluated(std::string_view fragment) { return page_.find_evaluation(fragment) != nullptr; }

  fs::path dir_;
  ui::headless::HeadlessPage page_;
  FakeDesktop desktop_;
  std::optional<ui::Renderer> renderer_;
  std::optional<support::TestConsole> console_;
};

}  // namespace marking_test
