// The yardstick: the program's kind of window and web view showing the table's
// final markup, set once through innerHTML under the same stylesheets, until two
// frames have passed; then the PSS of its processes with the table shown.
//
//   bench_window_anchor MARKUP_FILE ENTRIES          (needs an X display)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cells.hpp"
#include "platform/gui/toolkit.hpp"
#include "platform/gui/window.hpp"
#include "pss.hpp"
#include "ui/loop.hpp"
#include "ui/page.hpp"
#include "ui/task.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Collected {
  std::optional<ui::Json> value;
  bool ended = false;
};

ui::Task<> collect_into(ui::Receiver<ui::Json> rx, std::shared_ptr<Collected> out) {
  if (auto v = co_await rx.recv()) out->value = std::move(*v);
  out->ended = true;
}

ui::TaskSet g_tasks;

ui::Json value_of(const std::string& script, std::chrono::milliseconds timeout = 600s) {
  auto out = std::make_shared<Collected>();
  g_tasks.spawn(collect_into(ui::eval_on_page(script), out));
  ui::run_until([&] { return out->value || out->ended; }, timeout);
  return out->value.value_or(ui::Json());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MARKUP_FILE ENTRIES\n", argv[0]);
    return 2;
  }
  std::stringstream text;
  text << std::ifstream(argv[1]).rdbuf();
  const ui::Json markup = ui::Json::parse(text.str(), nullptr, false);
  if (!markup.is_object()) return 1;
  const int entries = std::stoi(argv[2]);
  if (!platform::gui::open_display(argc, argv)) return 1;
  ui::mark_main_thread();
  char tmpl[] = "/tmp/brisklet-bench-anchor-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);

  platform::gui::WindowSettings settings;
  settings.title = "anchor";
  settings.menu = platform::gui::build_menu_bar();
  settings.web.storage_dir = dir;
  auto window = std::make_unique<platform::gui::Window>(std::move(settings));

  // The stylesheets and the empty container, their fonts in use and loaded first.
  const std::string warm = "<div id=\"warm\">Montserrat <i class=\"fa-solid fa-eye\"></i></div>";
  ui::Json ready = value_of(
      "const main = document.getElementById('main');"
      "main.innerHTML = " + ui::Json(markup["styles"].get<std::string>() + warm + markup["container"].get<std::string>()).dump() + ";"
      "await Promise.all([...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.sheet ? 1 :"
      "  new Promise((ok) => { l.onload = ok; l.onerror = ok; })));"
      "await document.fonts.ready;"
      "document.getElementById('warm').remove();"
      "await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));"
      "brisklet.send(1);",
      60s);
  if (ready != 1) {
    std::fprintf(stderr, "the anchor page did not load\n");
    return 1;
  }
  ui::run_for(500ms);

  // The rows are in the page when the assignment returns; the first callback opens
  // the first frame that draws them, so two frames have passed at the third, as the
  // program's watch counts (it sees the rows at the first frame, then waits two).
  const std::string script = "document.getElementById('main').lastElementChild.innerHTML = " +
                             ui::Json(markup["table"].get<std::string>()).dump() +
                             ";"
                             "requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => "
                             "brisklet.send(document.querySelector('table > tbody').rows.length))));";
  const auto t0 = Clock::now();
  ui::Json rows = value_of(script);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  if (rows != entries) {
    std::fprintf(stderr, "the anchor shows %s rows\n", rows.dump().c_str());
    return 1;
  }
  // One row's class changed by a script, until the next frame has been drawn.
  std::vector<double> changes;
  for (int r = 0; r < 15; ++r) {
    const auto c0 = Clock::now();
    value_of("document.querySelector('table > tbody').rows[" + std::to_string((r * 37) % entries) +
             "].classList.toggle('table-danger');"
             "requestAnimationFrame(() => setTimeout(() => brisklet.send(1)));");
    changes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c0).count());
    ui::run_for(50ms);
  }
  std::sort(changes.begin(), changes.end());
  ui::run_for(2s);  // settle before reading memory
  std::printf("anchor_ms %.1f\n", ms);
  std::printf("change_ms %.1f\n", changes[changes.size() / 2]);
  std::printf("pss_kib %.0f\n", bench::pss_tree_kib(getpid()));
  std::printf("helpers%s\n", bench::descendants(getpid()).c_str());
  std::printf("host_pss_kib %.0f\n", bench::pss_kib(getpid()));
  std::fflush(stdout);
  window.reset();
  fs::remove_all(dir);
  std::_Exit(0);
}
