// Upload of a 20 MB file to the stand-in on loopback, against the curl command
// uploading the same file as a multipart form to the same server in the same run.
// Targets: throughput at least 0.7 times curl's; at most one host render per
// main-loop turn while the progress pairs arrive.
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/util/service/client.hpp"
#include "lib/util/service/upload.hpp"
#include "service/upload_support.hpp"
#include "support/standin/standin.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace {

using upload_bench::Clock;
using upload_bench::kSize;
// Each run uploads once with curl and once with upload_with_progress, and the medians of the five
// are compared.
constexpr int kRuns = 5;

// Function-local static, shared by Footer, which reads it while rendering, and the receiving
// coroutine, which sets it for every progress pair.
ui::Signal<lib::util::UploadProgress>& progress() {
  static ui::Signal<lib::util::UploadProgress> signal;
  return signal;
}
// Counts every Footer render; upload_seconds takes the difference across one run, so renders from
// earlier runs are left out.
std::size_t g_renders = 0;

// The progress footer as the marking screen shows it: one percentage.
ui::Node Footer() {
  ++g_renders;
  auto [sent, total] = progress().read();
  // Integer percentage, e.g. 10 MiB sent of 20 MiB gives 10485760 * 100 / 20971520 = 50; a total
  // of zero shows 0% instead of dividing by zero.
  return ui::el("p").text(std::to_string(total ? sent * 100 / total : 0) + "%");
}

struct Run {
  double seconds = 0;
  std::size_t turns = 0;
  std::size_t renders = 0;
  std::size_t pairs = 0;
  bool ok = false;
};

Run upload_seconds(const std::filesystem::path& file) {
  Run run;
  bool ended = false;
  std::size_t renders_before = g_renders;
  auto start = Clock::now();
  auto rx = lib::util::upload_with_progress(file, lib::util::service_url("/api/upload"), standin::kValidKey,
                                            nlohmann::json{{"sid", "SUB_1"}});
  ui::TaskSet tasks;
  // The Run and the flag are taken by reference; they stay alive because this function loops until
  // the coroutine sets the flag. ok reflects only the last pair received, which must report all
  // kSize bytes of kSize.
  tasks.spawn([](ui::Receiver<lib::util::UploadProgress> r, Run& out, bool& end) -> ui::Task<> {
    while (auto pair = co_await r.recv()) {
      progress().set(*pair);
      ++out.pairs;
      out.ok = pair->first == kSize && pair->second == kSize;
    }
    end = true;
  }(std::move(rx), run, ended));
  // Each blocking iteration of the default GLib context counts as one main-loop turn, the bound
  // the render count is checked against.
  while (!ended) {
    g_main_context_iteration(nullptr, TRUE);
    ++run.turns;
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The clock stops first; flushing then renders any pending update, so the last progress value's
  // render is counted too.
  ui::flush();
  run.renders = g_renders - renders_before;
  return run;
}

}  // namespace

int main() {
  ui::mark_main_thread();
  standin::Server server;
  lib::util::service_test::set_base_url(server.base_url());
  lib::util::service_test::set_ca_file(standin::Server::ca_file());

  auto file = upload_bench::make_document("brisklet-bench-upload.bin");

  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(Footer));

  std::vector<double> curl_runs, our_runs;
  Run last;
  bool all_ok = true, renders_ok = true;
  for (int i = 0; i < kRuns; ++i) {
    curl_runs.push_back(upload_bench::curl_seconds(server, file));
    Run r = upload_seconds(file);
    our_runs.push_back(r.seconds);
    all_ok = all_ok && r.ok;
    // The render bound must hold in every run, not only the last one printed.
    renders_ok = renders_ok && r.renders <= r.turns;
    last = r;
  }
  std::filesystem::remove(file);

  double curl_rate = upload_bench::mib_per_second(upload_bench::median(curl_runs));
  double our_rate = upload_bench::mib_per_second(upload_bench::median(our_runs));
  // Ratio of median throughputs, so above 1 means faster than curl.
  double ratio = our_rate / curl_rate;
  std::printf("upload 20 MiB: curl %.1f MiB/s, upload_with_progress %.1f MiB/s (ratio %.2f, target >= 0.70)\n",
              curl_rate, our_rate, ratio);
  std::printf("progress (last run): %zu pairs, %zu renders in %zu main-loop turns (target in every run: renders <= turns)\n",
              last.pairs, last.renders, last.turns);
  bool pass = all_ok && ratio >= 0.7 && renders_ok;
  std::printf("%s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}
