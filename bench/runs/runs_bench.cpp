// The runs against the stand-in on loopback, with a footer that draws the progress
// map as the marking toolbar does.
//  1. A marking run over 1,000 and over 5,000 entries holding about 10 KB of feedback
//     each, instant answers and the clock sped up: the host time per entry at 5,000
//     is at most 1.3 times that at 1,000.
//  2. The upload run with one 20 MiB document: at most one footer render per
//     main-loop turn, and its throughput at least 0.8 times `curl -F` in the same run.
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "platform/http/client.hpp"
#include "service/upload_support.hpp"
#include "support/standin/standin.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "view/new/runs.hpp"

namespace {

using namespace model::data;
using upload_bench::Clock;

// State that the screen's components fill in as they render and the runs then read: the toolbar's
// scope, so spawned runs live below it, the signal sets, which stay empty until the toolbar has
// rendered, and a count of footer renders.
struct Screen {
  ui::Scope* toolbar = nullptr;
  std::optional<lib::util::SubmissionsSignal> list;
  std::optional<view::new_::UploadSignals> upload;
  std::optional<view::new_::MarkSignals> mark;
  std::size_t renders = 0;
};
Screen g;

// Each call adds one to g.renders, which the upload run compares with its main-loop turns. The
// footer draws one bar per entry of the progress map, its width the entry's progress in percent.
ui::Node footer() {
  ++g.renders;
  std::vector<ui::Node> bars;
  for (const auto& [id, item] : g.mark->progress.read())
    bars.push_back(ui::el("div").attr("style", "width: " + std::to_string(item.progress) + "%"));
  return ui::el("div").attr("id", "progress_total").children(std::move(bars));
}

// The upload and marking signal sets are built on the one progress signal, so this footer draws
// the progress of either run. g.list must already be set, which marking_screen does before
// rendering this component.
ui::Node toolbar() {
  g.toolbar = ui::current_scope();
  auto progress = ui::use_signal([] { return view::new_::ProgressMap{}; });
  g.upload = view::new_::UploadSignals{*g.list, ui::use_signal([] { return SigToolUploading{}; }),
                                       ui::use_signal([] { return SigToolCancel{}; }), progress};
  g.mark = view::new_::MarkSignals{*g.list, ui::use_signal([] { return SigToolMark{}; }),
                                   ui::use_signal([] { return SigToolCancelMark{}; }), progress};
  return ui::component(footer);
}

ui::Node marking_screen() {
  ui::use_context_provider([] { return ui::Signal<SigTimer>(); });
  ui::use_context_provider([] { return ui::Signal<SigElapsed>(); });
  g.list = ui::use_context_provider([] { return lib::util::SubmissionsSignal(); });
  return ui::component(toolbar);
}

// Console lines of the runs go to /dev/null while they are measured.
class QuietStdout {
 public:
  // Flushes before redirecting, so text already buffered reaches the terminal rather than
  // /dev/null. Closing the FILE afterwards leaves fd 1 open, as dup2 made it a separate
  // descriptor.
  QuietStdout() : saved_(dup(1)) {
    std::fflush(stdout);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    std::fclose(null);
  }
  // Flushes again, so the runs' buffered lines are written to /dev/null and not to the terminal
  // once fd 1 is restored.
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// Each question is about 236 bytes (200 of comment plus its keys), so 40 of them give roughly
// 9,500 bytes. That is above the 9,000 that the check after a marking run requires. The letter
// depends on i + q, so the texts for i and i + 1 differ.
std::string feedback_of(std::size_t i) {
  std::string text = R"({"questions":[)";
  for (int q = 0; q < 40; ++q) {
    if (q) text += ',';
    text += R"({"number":)" + std::to_string(q + 1) + R"(,"points":3,"comment":")" + std::string(200, 'a' + (i + q) % 26) + "\"}";
  }
  return text + R"(],"overall":{"total_score":120,"raw_total":"120/160","comment":"Well done"}})";
}

// Seconds per entry of one marking run over n entries.
double marking_seconds_per_entry(standin::Server& server, std::size_t n) {
  std::vector<ProjectEntries> entries;
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    ProjectEntries e;
    e.id = "ATT_" + std::to_string(i);
    e.sid = "SUB_" + std::to_string(i);
    e.path = "/docs/essay-" + std::to_string(i) + ".pdf";
    e.name = "Student " + std::to_string(i);
    e.is_name_saved = true;
    e.data = feedback_of(i + 1);  // the feedback of an earlier marking
    entries.push_back(std::move(e));
    server.set_feedback(std::to_string(i), feedback_of(i), "application/json");
  }
  g.list->set(lib::util::share_entries(std::move(entries)));

  auto start = Clock::now();
  {
    QuietStdout quiet;
    ui::ScopeGuard below(g.toolbar);
    // busy is set before the spawn, and the loop below pumps the GLib main context until the run
    // clears it. The guard makes the run's task belong to the toolbar's scope.
    g.mark->busy.set({true});
    ui::spawn(view::new_::run_marking(*g.mark));
    while (g.mark->busy.peek().value) g_main_context_iteration(nullptr, TRUE);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::size_t marked = 0;
  // An entry counts only if it is marked and its data is over 9,000 bytes. Any shortfall ends the
  // program with status 2.
  for (const auto& e : g.list->peek()) marked += e->is_marked && e->data.size() > 9000;
  if (marked != n) {
    std::fprintf(stderr, "marking run: %zu of %zu entries marked\n", marked, n);
    std::exit(2);
  }
  return seconds / static_cast<double>(n);
}

// Seconds until the entry is uploaded, the main-loop turns in that time, and the footer renders in
// that time.
struct UploadRun {
  double seconds = 0;
  std::size_t turns = 0;
  std::size_t renders = 0;
};

UploadRun upload_once(const std::filesystem::path& file) {
  ProjectEntries e;
  e.id = "ATT_U";
  e.sid = "SUB_U";
  e.path = file.string();
  e.is_new = true;
  g.list->set(lib::util::share_entries({e}));
  // Renders the footer for the new list now, so that render is not counted against the run's
  // turns.
  ui::flush();

  UploadRun run;
  std::size_t renders_before = g.renders;
  auto start = Clock::now();
  {
    QuietStdout quiet;
    ui::ScopeGuard below(g.toolbar);
    g.upload->busy.set({true});
    ui::spawn(view::new_::run_batch_upload(*g.upload));
    // Timing stops once the entry is uploaded. The loop after it waits until busy drops, so the
    // next run starts with the previous one ended.
    while (!g.list->peek().at(0)->is_uploaded) {
      g_main_context_iteration(nullptr, TRUE);
      ++run.turns;
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.renders = g.renders - renders_before;
    while (g.upload->busy.peek().value) g_main_context_iteration(nullptr, TRUE);
  }
  return run;
}

}  // namespace

int main() {
  ui::mark_main_thread();
  standin::Server server;
  platform::http::set_ca_file_for_tests(standin::Server::ca_file());
  lib::util::service_test::set_base_url(server.base_url());
  lib::util::service_test::set_ca_file(standin::Server::ca_file());
  server.set_polls_until_done(1);
  AppConfig config;
  config.api_key = standin::kValidKey;
  APP_CONFIG.set(config);
  APP_PROJECT.set(ProjectFile{});
  // With the pauses this short, the run's cost is mostly host work, which is what the per-entry
  // ratio compares.
  ui::clock::set_speedup(1e9);  // every pause of the runs takes one main-loop turn

  ui::headless::HeadlessPage page;
  ui::set_current_page(&page);
  ui::Renderer app(page, ui::component(marking_screen));

  // 1. Marking runs: warm the connections once, then three runs of each size.
  marking_seconds_per_entry(server, 100);
  std::vector<double> small, large;
  for (int i = 0; i < 3; ++i) {
    small.push_back(marking_seconds_per_entry(server, 1000));
    large.push_back(marking_seconds_per_entry(server, 5000));
  }
  double per_small = upload_bench::median(small), per_large = upload_bench::median(large);
  // For example, 0.20 ms per entry at 1,000 and 0.25 ms at 5,000 give 1.25, within the 1.30
  // target.
  double scale = per_large / per_small;
  std::printf("marking run: %.3f ms per entry at 1,000, %.3f ms per entry at 5,000 (ratio %.2f, target <= 1.30)\n",
              per_small * 1e3, per_large * 1e3, scale);

  // 2. Upload run of one 20 MiB document against curl.
  ui::clock::set_speedup(1000);
  auto file = upload_bench::make_document("brisklet-bench-runs-upload.bin");
  std::vector<double> curl_runs, run_runs;
  bool renders_ok = true;
  UploadRun last;
  for (int i = 0; i < 5; ++i) {
    curl_runs.push_back(upload_bench::curl_seconds(server, file));
    UploadRun r = upload_once(file);
    run_runs.push_back(r.seconds);
    // The footer must not render more often than the main loop turns in any of the five runs; last
    // is kept only for printing.
    renders_ok = renders_ok && r.renders <= r.turns;
    last = r;
  }
  std::filesystem::remove(file);
  // The ratio of the two median throughputs: for example, 85 MiB/s for the run against 100 MiB/s
  // for curl gives 0.85, which meets 0.80.
  double ratio = upload_bench::mib_per_second(upload_bench::median(run_runs)) /
                 upload_bench::mib_per_second(upload_bench::median(curl_runs));
  std::printf("upload run 20 MiB: curl %.1f MiB/s, run_batch_upload %.1f MiB/s (ratio %.2f, target >= 0.80)\n",
              upload_bench::mib_per_second(upload_bench::median(curl_runs)),
              upload_bench::mib_per_second(upload_bench::median(run_runs)), ratio);
  std::printf("upload run footer (last run): %zu renders in %zu main-loop turns (target in every run: renders <= turns)\n",
              last.renders, last.turns);

  // All three targets must hold for PASS and exit status 0.
  bool pass = scale <= 1.3 && ratio >= 0.8 && renders_ok;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  ui::set_current_page(nullptr);
  return pass ? 0 : 1;
}
