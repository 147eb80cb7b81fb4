// The program's own window opening a large project: the project list's item
// clicked, the page's confirmation answered, until the marking screen's table has
// its last row in the page and two frames have passed. Then one entry changed at
// a time, until the page has applied its edits and drawn the next frame, and the
// PSS of the program's processes with the table shown. The table's final markup
// (with the stylesheets of the page before it) is written for the anchor.
//
//   bench_window_program ENTRIES MARKUP_FILE        (needs an X display)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feedback.hpp"
#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/submissions.hpp"
#include "measure.hpp"
#include "platform/gui/toolkit.hpp"
#include "platform/gui/window.hpp"
#include "pss.hpp"
#include "root/app.hpp"
#include "root/route.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/new/runs.hpp"
#include "view/new/toolbar.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace model::data;
using Clock = std::chrono::steady_clock;

constexpr int kChangeRounds = 15;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

using bench::feedback_text;

// Every state the table draws, in turn: new, uploaded, identified, marked.
ProjectFile make_project(std::size_t entries) {
  ProjectFile p;
  p.is_ref_saved = true;
  p.name = "Bench " + std::to_string(entries);
  p.class_id = "CLASS_1";
  p.class_name = "Class 1";
  p.id = "WORK_1";
  p.submissions.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    ProjectEntries e;
    e.id = lib::util::gen_id("ATT_");
    e.sid = lib::util::gen_id("SUB_");
    e.path = "/data/class/student_" + std::to_string(i) + ".pdf";
    e.name = "Student " + std::to_string(i);
    e.is_new = i % 4 == 0;
    e.is_uploaded = i % 4 == 1;
    e.is_name_saved = i % 4 >= 2;
    e.is_marked = i % 4 == 3;
    e.data = feedback_text(i);
    p.submissions.push_back(std::move(e));
  }
  return p;
}

std::optional<lib::util::SubmissionsSignal> g_list;

ui::Task<> grab_list(lib::util::SubmissionsSignal list) {
  g_list = list;
  co_return;
}

// The program's root as it is, with the router started at the project list and
// the toolbar's Add handing the submissions list to the benchmark.
ui::Node bench_root() {
  root::use_root_signals();
  ui::use_context_provider([] {
    view::new_::RunFunctions runs;
    runs.add = grab_list;
    return runs;
  });
  return root::page(ui::router<Route>("/tab_edit"));
}

struct Collected {
  std::vector<ui::Json> values;
  bool ended = false;
};

ui::Task<> collect_into(ui::Receiver<ui::Json> rx, std::shared_ptr<Collected> out) {
  while (auto v = co_await rx.recv()) out->values.push_back(std::move(*v));
  out->ended = true;
}

ui::TaskSet g_tasks;

std::shared_ptr<Collected> start(const std::string& script) {
  auto out = std::make_shared<Collected>();
  g_tasks.spawn(collect_into(ui::eval_on_page(script), out));
  return out;
}

ui::Json value_of(const std::string& script, std::chrono::milliseconds timeout = 30s) {
  auto out = start(script);
  ui::run_until([&] { return !out->values.empty() || out->ended; }, timeout);
  return out->values.empty() ? ui::Json() : out->values.front();
}

// Waits (in the page) for the first element matching selector, clicks it.
bool click_when_there(const std::string& selector) {
  return value_of("const sel = " + ui::Json(selector).dump() +
                  ";"
                  "for (let i = 0; i < 1500 && !document.querySelector(sel); i++) await new Promise((ok) => "
                  "setTimeout(ok, 20));"
                  "const el = document.querySelector(sel); if (el) el.click(); brisklet.send(!!el);",
                  60s) == true;
}

// The longest time between two turns of the main loop, counted from the turn that
// finds the project read (the read itself stays on the main thread): the open
// project then has the benchmark's name.
struct GapWatch {
  std::size_t entries = 0;
  bool counting = false;
  bool stopped = false;
  Clock::time_point last;
  double last_cpu = 0;
  double longest = 0;
  double longest_cpu = 0;  // the main thread's own CPU time in that gap
  static gboolean tick(gpointer data) {
    auto* w = static_cast<GapWatch*>(data);
    if (w->stopped) return G_SOURCE_REMOVE;
    auto now = Clock::now();
    double cpu = bench::thread_cpu_ms();
    if (w->counting && ms_between(w->last, now) > w->longest) {
      w->longest = ms_between(w->last, now);
      w->longest_cpu = cpu - w->last_cpu;
    }
    if (!w->counting) {
      auto* project = APP_PROJECT.get();
      w->counting = project && project->read()->name == "Bench " + std::to_string(w->entries);
    }
    w->last = now;
    w->last_cpu = cpu;
    return G_SOURCE_CONTINUE;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ENTRIES MARKUP_FILE\n", argv[0]);
    return 2;
  }
  const std::size_t entries = std::stoul(argv[1]);
  const fs::path markup_file = argv[2];
  if (!platform::gui::open_display(argc, argv)) return 1;
  ui::mark_main_thread();
  char tmpl[] = "/tmp/brisklet-bench-window-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  APP_DATA.set(AppProps{dir});
  APP_PROJECT.set(ProjectFile{});
  lib::util::service_test::set_base_url("https://127.0.0.1:9");  // refused at once: no network

  {
    ProjectFile project = make_project(entries);
    lib::util::save_project_encrypt(dir, project, /*encrypt=*/true);
  }

  platform::gui::WindowSettings settings;
  settings.title = "Vellora Brisklet";
  settings.menu = platform::gui::build_menu_bar();
  settings.web.storage_dir = dir;
  auto window = std::make_unique<platform::gui::Window>(std::move(settings));
  auto renderer = std::make_unique<ui::Renderer>(window->page(), ui::component(bench_root));

  const std::string item = "[...document.querySelectorAll('.list-group-item')].find((li) => li.textContent.trim() === " +
                           ui::Json("Bench " + std::to_string(entries)).dump() + ")";
  if (value_of("for (let i = 0; i < 1500 && !(" + item + "); i++) await new Promise((ok) => setTimeout(ok, 20));"
               "const li = " + item + "; if (li) li.click(); brisklet.send(!!li);", 60s) != true) {
    std::fprintf(stderr, "the project list did not show the project\n");
    return 1;
  }
  if (value_of("for (let i = 0; i < 1500 && !document.querySelector('.swal2-confirm'); i++) await new Promise((ok) => "
               "setTimeout(ok, 20)); brisklet.send(!!document.querySelector('.swal2-confirm'));", 60s) != true) {
    std::fprintf(stderr, "no confirmation dialog\n");
    return 1;
  }
  ui::run_for(500ms);  // the dialog's own animation ends

  // Watches the page from its frames: the table complete, then two more frames.
  const std::string rows = std::to_string(entries);
  auto shown = start(
      "const check = () => {"
      "  const body = document.querySelector('table.table > tbody');"
      "  if (body && body.rows.length === " + rows + ") {"
      "    requestAnimationFrame(() => requestAnimationFrame(() => brisklet.send(1)));"
      "    return;"
      "  }"
      "  requestAnimationFrame(check);"
      "};"
      "requestAnimationFrame(check);");
  GapWatch gaps;
  gaps.entries = entries;
  gaps.last = Clock::now();
  g_timeout_add_full(G_PRIORITY_HIGH, 5, &GapWatch::tick, &gaps, nullptr);

  const auto t0 = Clock::now();
  ui::eval_on_page("document.querySelector('.swal2-confirm').click();");
  ui::run_until([&] { return !shown->values.empty() || shown->ended; }, 600s);
  const auto t1 = Clock::now();
  gaps.stopped = true;
  if (shown->values.empty()) {
    std::fprintf(stderr, "the table was not shown\n");
    return 1;
  }
  const double open_ms = ms_between(t0, t1);

  // The final markup, with what styles it: every stylesheet of the page, in order,
  // then the table inside an empty copy of its container.
  ui::Json markup = value_of(
      "const table = document.querySelector('table.table');"
      "const styles = [...document.querySelectorAll('style, link[rel=stylesheet]')].map((n) => n.outerHTML).join('');"
      "brisklet.send({ styles, container: table.parentElement.cloneNode(false).outerHTML, table: table.outerHTML });",
      120s);
  if (!markup.is_object()) {
    std::fprintf(stderr, "no markup\n");
    return 1;
  }
  std::ofstream(markup_file) << markup.dump();

  // The list, from the toolbar's Add.
  if (!click_when_there("[title=\"Add documents\"]") || !ui::run_until([] { return g_list.has_value(); }, 30s)) {
    std::fprintf(stderr, "no submissions list\n");
    return 1;
  }
  ui::run_for(1s);
  std::vector<double> changes;
  const std::size_t edits_before = renderer->edits_sent();
  for (int r = 0; r < kChangeRounds; ++r) {
    const std::string id = g_list->peek()[static_cast<std::size_t>(r * 37) % entries]->id;
    auto c0 = Clock::now();
    lib::util::change_entries(*g_list, [&](const ProjectEntries& e) { return e.id == id; },
                              [](ProjectEntries& e) { e.is_processing = !e.is_processing; });
    ui::flush();  // the edits go before the frame's evaluation
    value_of("requestAnimationFrame(() => setTimeout(() => brisklet.send(1)));");
    changes.push_back(ms_between(c0, Clock::now()));
    ui::run_for(50ms);
  }
  const std::size_t change_edits = renderer->edits_sent() - edits_before;
  const ui::Json danger = value_of("brisklet.send(document.querySelectorAll('tr.table-danger').length);");

  ui::run_for(2s);  // settle before reading memory
  const double pss_kib = bench::pss_tree_kib(getpid());
  const double host_pss_kib = bench::pss_kib(getpid());

  std::printf("entries %zu\n", entries);
  std::printf("open_ms %.1f\n", open_ms);
  std::printf("longest_gap_ms %.1f\n", gaps.longest);
  std::printf("longest_gap_cpu_ms %.1f\n", gaps.longest_cpu);
  std::printf("change_ms %.1f\n", bench::median(changes));
  std::printf("change_worst_ms %.1f\n", *std::max_element(changes.begin(), changes.end()));
  std::printf("changed_rows_shown %d (expected %d)\n", danger.is_number() ? danger.get<int>() : -1, kChangeRounds);
  std::printf("edits_sent %zu\n", renderer->edits_sent());
  std::printf("edits_per_change %.1f\n", static_cast<double>(change_edits) / kChangeRounds);
  std::printf("pss_kib %.0f\n", pss_kib);
  std::printf("helpers%s\n", bench::descendants(getpid()).c_str());
  std::printf("host_pss_kib %.0f\n", host_pss_kib);
  std::fflush(stdout);
  renderer.reset();
  window.reset();
  fs::remove_all(dir);
  std::_Exit(0);  // the web processes go with us
}
