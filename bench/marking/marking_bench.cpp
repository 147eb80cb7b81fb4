// The marking screen with 5,000 submissions of about 10 KB of feedback each, on the
// headless page: host time from one entry's list write to its page edits sent, the
// edits that the ticker, a credits poll and the footer's progress send to the table
// (none expected), opening the project until the table is shown against the
// open of the same file alone, and Quit's check of what would be lost.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "feedback.hpp"
#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/submissions.hpp"
#include "lib/util/timer.hpp"
#include "lib/util/unsaved.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "ui/sleep.hpp"
#include "view/new/screen.hpp"
#include "view/new/toolbar.hpp"
#include "measure.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model::data;
using Clock = std::chrono::steady_clock;
using ui::headless::DomNode;

constexpr std::size_t kEntries = 5000;
int kRounds = 101;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

using bench::feedback_text;

ProjectFile make_project() {
  ProjectFile p;
  p.is_ref_saved = true;
  p.name = "Bench";
  p.class_id = "CLASS_1";
  p.class_name = "Class 1";
  p.submissions.reserve(kEntries);
  for (std::size_t i = 0; i < kEntries; ++i) {
    ProjectEntries e;
    e.id = lib::util::gen_id("ATT_");  // ids as long as the real ones: keys beyond the short-string buffer
    e.sid = lib::util::gen_id("SUB_");
    e.path = "/data/class/student_" + std::to_string(i) + ".pdf";
    e.name = "Student " + std::to_string(i);
    e.is_name_saved = true;
    e.is_marked = i % 2 == 0;
    e.data = feedback_text(i);
    p.submissions.push_back(std::move(e));
  }
  return p;
}

struct Root {
  std::optional<ui::Signal<SigFileOpen>> file_open;
  std::optional<ui::Signal<SigCredits>> credits;
  std::optional<lib::util::SubmissionsSignal> list;
  ui::Scope* toolbar = nullptr;
  std::string open_path;
};
Root g;

ui::Task<> grab_list(lib::util::SubmissionsSignal list) {
  g.list = list;
  g.toolbar = ui::current_scope();
  co_return;
}

ui::Task<> upload_progress(view::new_::UploadSignals s) {
  for (int i = 0; i <= 100 && !s.stop.peek().value; i += 5) {
    s.progress.set({{"ATT_bench", ProgressInfo{"student_1.pdf", static_cast<double>(i)}}});
    co_await ui::sleep_real(std::chrono::milliseconds(1));
  }
  while (!s.stop.peek().value) co_await ui::sleep_real(std::chrono::milliseconds(1));
  s.busy.set({false});
  s.stop.set({false});
}

ui::Node root() {
  g.file_open = ui::use_context_provider([] { return ui::Signal<SigFileOpen>(SigFileOpen{g.open_path}); });
  g.credits = ui::use_context_provider([] { return ui::Signal<SigCredits>(SigCredits{100}); });
  ui::use_context_provider([] {
    view::new_::RunFunctions runs;
    runs.add = grab_list;
    runs.upload = upload_progress;
    return runs;
  });
  return ui::component(view::new_::TabNew);
}

std::set<long long> subtree(const DomNode* n) {
  std::set<long long> ids{n->id()};
  for (auto* c : n->children()) ids.merge(subtree(c));
  return ids;
}

// Edits of the log that touch a node of ids.
std::size_t touching(const std::vector<ui::Json>& log, const std::set<long long>& ids) {
  std::size_t n = 0;
  for (const auto& op : log)
    for (const char* m : {"id", "parent"})
      if (op.contains(m) && op[m].is_number() && ids.count(op[m].get<long long>())) {
        ++n;
        break;
      }
  return n;
}

// The headless page, with the time its own edit application takes kept apart
// from the host's.
class TimedPage : public ui::headless::HeadlessPage {
 public:
  void apply(std::string edits) override {
    double t = bench::thread_cpu_ms();
    HeadlessPage::apply(std::move(edits));
    apply_ms += bench::thread_cpu_ms() - t;
  }
  double apply_ms = 0;
};

DomNode* titled(ui::headless::HeadlessPage& page, std::string_view title) {
  auto all = page.find_all([&](const DomNode& n) { return n.attr("title") == title; });
  return all.empty() ? nullptr : all[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) kRounds = std::atoi(argv[1]);
  char tmpl[] = "/tmp/brisklet-bench-marking-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  APP_DATA.set(AppProps{dir});
  AppConfig config;
  config.project_folder = dir.string();
  APP_CONFIG.set(config);
  APP_PROJECT.set(ProjectFile{});
  lib::util::service_test::set_base_url("https://127.0.0.1:9");  // refused at once: no network
  ui::clock::set_speedup(1000);                                  // the ticker ticks every millisecond
  ui::mark_main_thread();

  ProjectFile project = make_project();
  std::fprintf(stderr, "writing the project...\n");
  lib::util::save_project_encrypt(dir, project, /*encrypt=*/true);
  fs::path file = lib::util::project_file_path(dir, project.name);
  std::printf("project: %zu entries, %.1f MB of JSON feedback, file %.1f MB encrypted\n", kEntries,
              static_cast<double>(kEntries * project.submissions[0].data.size()) / 1e6,
              static_cast<double>(fs::file_size(file)) / 1e6);
  project = {};

  // Open alone.
  std::vector<double> open_alone;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    auto read = lib::util::read_project_file(file.string());
    open_alone.push_back(ms_since(t0));
    if (!read) return 1;
  }

  // Open until the table is shown.
  TimedPage page;
  ui::set_current_page(&page);
  double c0 = bench::thread_cpu_ms();
  auto t0 = Clock::now();
  auto read = lib::util::read_project_file(file.string());
  lib::util::load_project(std::move(*read));
  g.open_path = file.string();
  std::optional<ui::Renderer> renderer;
  renderer.emplace(page, ui::component(root));
  auto rows = [&] {
    auto bodies = page.by_tag("tbody");
    return bodies.empty() ? std::size_t{0} : bodies[0]->children().size();
  };
  while (rows() != kEntries) ui::flush();
  double open_shown = ms_since(t0);
  double open_shown_host = bench::thread_cpu_ms() - c0 - page.apply_ms;
  double first_apply = page.apply_ms;
  ui::run_for(std::chrono::milliseconds(200));  // the refused class request ends
  ui::flush();

  page.click(titled(page, "Add documents"));
  ui::flush();
  lib::util::SubmissionsSignal list = *g.list;
  DomNode* body = page.by_tag("tbody")[0];

  // One entry changed, a different one each round.
  const std::set<long long> table = subtree(page.by_tag("table")[0]);
  std::vector<double> one, write_part;
  std::size_t ops = 0, foreign = 0;
  for (int r = 0; r < kRounds; ++r) {
    std::size_t i = static_cast<std::size_t>(r * 37) % kEntries;
    std::string id = list.peek()[i]->id;
    std::set<long long> row = subtree(body->children()[i]);
    std::size_t logged = page.edit_log().size();  // kept: freeing the log would time the allocator
    double t = bench::thread_cpu_ms();
    lib::util::change_entries(list, [&](const ProjectEntries& e) { return e.id == id; },
                              [](ProjectEntries& e) { e.is_processing = !e.is_processing; });
    double written = bench::thread_cpu_ms();
    ui::flush();
    one.push_back(bench::thread_cpu_ms() - t);
    write_part.push_back(written - t);
    std::vector<ui::Json> sent(page.edit_log().begin() + static_cast<std::ptrdiff_t>(logged), page.edit_log().end());
    ops += sent.size();
    foreign += touching(sent, table) - touching(sent, row);
  }

  // Quit's check of what would be lost, right after a Save, and once every entry
  // has been written again unchanged (a run that took and released them all).
  page.click(titled(page, "Save project"));
  ui::flush();
  auto check_ms = [] {
    auto t = Clock::now();
    const bool unsaved = lib::util::something_unsaved();
    return std::make_pair(ms_since(t), unsaved);
  };
  const auto [saved_ms, saved_unsaved] = check_ms();
  lib::util::change_entries(list, [](const ProjectEntries&) { return true; }, [](ProjectEntries&) {});
  ui::flush();
  const auto [rewritten_ms, rewritten_unsaved] = check_ms();

  // The ticker, a credits poll and the footer's progress.
  page.clear_edit_log();
  {
    ui::ScopeGuard below(g.toolbar);
    lib::util::start_timer();
  }
  ui::run_for(std::chrono::milliseconds(30));
  g.credits->set({123456});
  page.click(titled(page, "Batch upload files"));
  ui::run_for(std::chrono::milliseconds(60));
  ui::flush();
  std::size_t other_ops = page.edit_log().size();
  std::size_t table_ops = touching(page.edit_log(), table);
  std::string timer = page.by_id("timer") ? page.by_id("timer")->text_content() : "";

  std::printf("open alone: median %.0f ms; open until the table is shown: %.0f ms (host %.0f ms CPU, the headless "
              "page applying the first render's edits %.0f ms more)\n",
              bench::median(open_alone), open_shown, open_shown_host, first_apply);
  std::printf("one entry changed: median %.3f ms, worst %.3f ms (host CPU time from the list write to the edits sent), %.1f edits per change, "
              "%zu edits outside the changed row\n",
              bench::median(one), *std::max_element(one.begin(), one.end()), static_cast<double>(ops) / kRounds, foreign);
  std::printf("  of which the list write itself (copy, change, set): median %.3f ms\n", bench::median(write_part));
  std::printf("ticker (timer at %s), credits poll, footer progress: %zu edits sent, %zu of them to the table\n",
              timer.c_str(), other_ops, table_ops);
  std::printf("Quit's check: after a Save %.3f ms (%s), every entry written again unchanged %.1f ms (%s)\n", saved_ms,
              saved_unsaved ? "unsaved" : "nothing unsaved", rewritten_ms,
              rewritten_unsaved ? "unsaved" : "nothing unsaved");
  const bool quick_check = !saved_unsaved && !rewritten_unsaved && rewritten_ms <= 100;
  std::printf("target: Quit's check finds nothing unsaved, in <= 100 ms: %s\n", quick_check ? "met" : "MISSED");
  bool ok = bench::median(one) <= 1.0 && foreign == 0 && table_ops == 0 && quick_check;
  std::printf("target: one change <= 1 ms median, only its row's edits, none to the table otherwise: %s\n",
              ok ? "met" : "MISSED");
  renderer.reset();
  ui::set_current_page(nullptr);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
