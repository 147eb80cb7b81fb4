// Encrypted save and open of a large project, against pigz -9 (the save; gzip
// -9 is printed beside it) and gunzip (the open) of the same JSON text,
// measured in the same run, taking turns. The save is timed twice: repeated
// (the file it last wrote, unchanged, is not read) and as a first save over an
// existing file of the project (read to tell whose project it holds).
//
//   bench_store [entries] [feedback bytes per entry] [repetitions] [open|save|first]
//
// With "open", "save" or "first" (a first save) it only repeats that step, without the tools, for a
// profiler to watch (perf record -g bench_store 5000 10000 5 open).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/util/store/store.hpp"
#include "platform/console.hpp"
#include "measure.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Feedback text shaped like the service's: questions with points and an overall part.
std::string feedback(std::mt19937& rng, std::size_t target) {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    const char* base[] = {"the",      "student", "answer",   "shows",     "clear",    "understanding", "of",
                          "method",   "but",     "misses",   "a",         "step",     "in",            "working",
                          "correct",  "result",  "units",    "are",       "missing",  "good",          "use",
                          "evidence", "argument", "could",   "be",        "stronger", "well",          "structured",
                          "essay",    "theme",   "analysis", "quotation", "explains", "context",       "why"};
    for (auto* b : base) w.emplace_back(b);
    return w;
  }();
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<int> points(0, 10);
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + words[pick(rng)];
    return s + ".";
  };
  std::string out = "{\"questions\": [";
  int total = 0, q = 0;
  while (out.size() + 200 < target) {
    int p = points(rng);
    total += p;
    if (q) out += ", ";
    out += "{\"number\": " + std::to_string(++q) + ", \"question\": \"" + sentence(12) + "\", \"answer\": \"" +
           sentence(30) + "\", \"feedback\": \"" + sentence(40) + "\", \"points\": " + std::to_string(p) +
           ", \"max_points\": 10}";
  }
  out += "], \"overall\": {\"total_score\": " + std::to_string(total) +
         ", \"raw_total\": " + std::to_string(q * 10) + ", \"comment\": \"" + sentence(20) + "\"}}";
  return out;
}

// Wall time and CPU time (this process and its children) of one call, in ms.
struct Sample {
  double wall = 0;
  double cpu = 0;
};

double cpu_ms() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

template <class Fn>
Sample measure(Fn&& fn) {
  double cpu0 = cpu_ms();
  auto start = Clock::now();
  fn();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), cpu_ms() - cpu0};
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::cerr << "bench_store: failed: " << command << '\n';
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t entries = argc > 1 ? std::stoul(argv[1]) : 5000;
  const std::size_t bytes = argc > 2 ? std::stoul(argv[2]) : 10000;
  const int reps = argc > 3 ? std::stoi(argv[3]) : 3;

  char templ[] = "/tmp/brisklet-bench-XXXXXX";
  const fs::path dir = mkdtemp(templ);

  std::mt19937 rng(42);
  model::data::ProjectFile project;
  project.name = "Benchmark";
  for (std::size_t i = 0; i < entries; ++i) {
    model::data::ProjectEntries e;
    e.id = lib::util::gen_id("ATT_");
    e.sid = lib::util::gen_id("SUB_");
    e.path = "/home/teacher/Submissions/student-" + std::to_string(i) + ".pdf";
    e.name = "Student " + std::to_string(i);
    e.is_name_saved = e.is_marked = true;
    e.data = feedback(rng, bytes);
    project.submissions.push_back(std::move(e));
  }
  const std::string json = *model::json::write_pretty(project);
  const fs::path text = dir / "project.json";
  std::ofstream(text, std::ios::binary) << json;
  const std::string q = "'" + dir.string() + "/";

  // Console lines of the store would only measure the terminal.
  std::string sink;
  platform::console::capture_for_tests(&sink, &sink);
  const fs::path file = dir / "Benchmark.vxp";
  bool opened = true;
  if (argc > 4) {
    const std::string only = argv[4];
    lib::util::save_project_encrypt(dir, project, true);
    for (int i = 0; i < reps; ++i) {
      if (only == "first") lib::util::let_go_project_file();
      if (only == "save" || only == "first") lib::util::save_project_encrypt(dir, project, true);
      else opened = opened && lib::util::read_project_file(file.string());
      (void)platform::console::take_captured_for_tests(sink);
    }
    platform::console::capture_for_tests(nullptr, nullptr);
    fs::remove_all(dir);
    return opened ? 0 : 1;
  }
  // The runs take turns, so that a busy machine slows all of them alike.
  std::vector<double> save_wall, save_cpu, open_wall, open_cpu, gzip_wall, gzip_cpu, gunzip_wall, gunzip_cpu,
      pigz_wall, pigz_cpu, first_wall, first_cpu;
  std::vector<double> loads;
  for (int i = 0; i < reps; ++i) {
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) loads.push_back(load[0]);
    auto save = measure([&] { lib::util::save_project_encrypt(dir, project, true); });
    lib::util::let_go_project_file();  // as after another window wrote the file
    auto first = measure([&] { lib::util::save_project_encrypt(dir, project, true); });
    auto pigz = measure([&] { run("pigz -9 -c " + q + "project.json' > " + q + "project.json.pgz'"); });
    auto gzip = measure([&] { run("gzip -9 -c " + q + "project.json' > " + q + "project.json.gz'"); });
    auto open = measure([&] {
      auto p = lib::util::read_project_file(file.string());
      opened = opened && p && p->submissions.size() == entries;
    });
    auto gunzip = measure([&] { run("gunzip -c " + q + "project.json.gz' > /dev/null"); });
    (void)platform::console::take_captured_for_tests(sink);
    pigz_wall.push_back(pigz.wall), pigz_cpu.push_back(pigz.cpu);
    std::printf("store: turn %d: save %.0f ms, first save %.0f ms, pigz -9 %.0f ms (%.2f, %.2f), gzip -9 %.0f ms; "
                "open %.0f ms, gunzip %.0f ms (%.2f)\n",
                i + 1, save.wall, first.wall, pigz.wall, save.wall / pigz.wall, first.wall / pigz.wall, gzip.wall,
                open.wall, gunzip.wall, open.wall / gunzip.wall);
    std::fflush(stdout);
    save_wall.push_back(save.wall), save_cpu.push_back(save.cpu), gzip_wall.push_back(gzip.wall);
    first_wall.push_back(first.wall), first_cpu.push_back(first.cpu);
    gzip_cpu.push_back(gzip.cpu), open_wall.push_back(open.wall), open_cpu.push_back(open.cpu);
    gunzip_wall.push_back(gunzip.wall), gunzip_cpu.push_back(gunzip.cpu);
  }
  platform::console::capture_for_tests(nullptr, nullptr);
  if (!opened) {
    std::cerr << "bench_store: the saved project did not open\n";
    return 1;
  }
  const double save = bench::median(save_wall), gzip = bench::median(gzip_wall), open = bench::median(open_wall),
               gunzip = bench::median(gunzip_wall), pigz = bench::median(pigz_wall);

  std::printf("store: project of %zu entries, %.1f MB JSON, %.1f MB on disk; median of %d\n", entries,
              json.size() / 1e6, fs::file_size(file) / 1e6, reps);
  std::printf("store: load average %.1f to %.1f on %u cores during the run\n",
              loads.empty() ? 0.0 : *std::min_element(loads.begin(), loads.end()),
              loads.empty() ? 0.0 : *std::max_element(loads.begin(), loads.end()), std::thread::hardware_concurrency());
  std::printf("store: encrypted save %.0f ms, pigz -9 %.0f ms: ratio %.2f (target at most 1.3); CPU time ratio %.2f\n",
              save, pigz, save / pigz, bench::median(save_cpu) / bench::median(pigz_cpu));
  const double first = bench::median(first_wall);
  std::printf("store: first save over an existing file %.0f ms, pigz -9 %.0f ms: ratio %.2f (target at most 1.3); "
              "CPU time ratio %.2f\n",
              first, pigz, first / pigz, bench::median(first_cpu) / bench::median(pigz_cpu));
  std::printf("store: gzip -9 %.0f ms: save ratio %.2f to it\n", gzip, save / gzip);
  std::printf("store: open %.0f ms, gunzip %.0f ms: ratio %.2f (target at most 1.5); CPU time ratio %.2f\n", open,
              gunzip, open / gunzip, bench::median(open_cpu) / bench::median(gunzip_cpu));
  fs::remove_all(dir);
  return 0;
}
