// The marking screen's submissions table at 5,000 entries: shared entries with
// about 10 KB of feedback each. One entry changes per round (a new shared entry
// for it only, written as the runs write the list); measured is the host time
// from the list write to the edits handed to the page, and the edits of that
// round, which must all fall inside the changed row. The same rows as keyed
// children that the body's diff visits at every write are measured for comparison.
//   bench_ui_table [rounds]     target: median at most 1 ms for the table
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/util/submissions.hpp"
#include "ui/ui.hpp"
#include "view/new/table.hpp"
#include "measure.hpp"

namespace {

using lib::util::Entry;
using model::data::ProjectEntries;

// Takes the edits and keeps the last batch; applies nothing.
class NullPage : public ui::Page {
 public:
  void apply(std::string edits) override {
    last = std::move(edits);
    ++batches;
  }
  ui::Receiver<ui::Json> eval(const std::string&) override { return ui::make_channel<ui::Json>().second; }
  std::string last;
  std::size_t batches = 0;
};

lib::util::SubmissionsSignal* g_list = nullptr;

// For comparison: every row a keyed component child of the body, all of them
// visited by the parent's diff at each list write.
ui::Node visiting_table() {
  const auto& list = g_list->read();
  ui::Nodes rows;
  rows.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    rows.push_back(ui::component(view::new_::render_submission_row, view::new_::RowProps{i, list[i]}).key(list[i]->id));
  return ui::el("table").child(ui::el("tbody").children(std::move(rows)));
}

std::string hex(std::size_t n, std::size_t width) {
  static const char digits[] = "0123456789abcdef";
  std::string out(width, '0');
  for (std::size_t i = width; i-- > 0 && n; n >>= 4) out[i] = digits[n & 15];
  return out;
}

lib::util::Submissions make_entries(std::size_t count) {
  std::vector<ProjectEntries> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& e = entries[i];
    e.id = "ATT_" + hex(i * 2654435761u, 32);
    e.sid = "SUB_" + hex(i * 40503u + 7, 24);
    e.path = "/home/teacher/marking/class-1-2/submission-" + std::to_string(i) + ".pdf";
    e.name = "Student " + std::to_string(i);
    e.is_uploaded = i % 3 == 0;
    e.is_name_saved = i % 3 != 0;
    e.is_marked = i % 2 == 0;
    e.score = static_cast<std::int64_t>(i % 40);
    e.data.reserve(10 * 1024);
    while (e.data.size() < 10 * 1024) e.data += R"({"question":"Q","points":3,"comment":"Clear working, check units."},)";
  }
  return lib::util::share_entries(std::move(entries));
}

double wall_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Page structure read back from the edits: every node's parent, and the page node
// of each "name_"/"bname_" id attribute, to tell which row an edit touched.
struct PageMap {
  std::unordered_map<long long, long long> parent;
  std::unordered_map<std::string, long long> by_id_attr;

  void take(const std::string& batch) {
    for (const auto& op : ui::Json::parse(batch)) {
      if (op["op"] == "insert") parent[op["id"].get<long long>()] = op["parent"].get<long long>();
      if (op["op"] == "attr" && op["name"] == "id") by_id_attr[op["value"].get<std::string>()] = op["id"].get<long long>();
    }
  }
  bool below(long long id, long long ancestor) const {
    for (int depth = 0; depth < 64; ++depth) {
      if (id == ancestor) return true;
      auto it = parent.find(id);
      if (it == parent.end()) return false;
      id = it->second;
    }
    return false;
  }
  // The tr holding the element of the given id attribute.
  long long row_of(const std::string& id_attr) const {
    long long id = by_id_attr.at(id_attr);
    for (int up = 0; up < 3; ++up) id = parent.at(id);  // button, div.btn-group, td, then tr
    return id;
  }
};

struct Result {
  double first_ms = 0;
  std::size_t first_edits = 0;
  double cpu_median = 0, cpu_worst = 0, wall_median = 0;
  std::size_t edits_min = 0, edits_max = 0;
  std::size_t outside_row = 0;  // edits of all rounds that touched another row
  bool one_batch = true;
};

Result run(const lib::util::Submissions& entries, bool real_table, int rounds) {
  lib::util::SubmissionsSignal list(entries);
  g_list = &list;
  NullPage page;
  PageMap map;
  Result r;
  double t0 = bench::thread_cpu_ms();
  ui::Renderer app(page, real_table ? ui::component(view::new_::SubmissionsTable, view::new_::TableProps{list})
                                    : ui::component(visiting_table));
  r.first_ms = bench::thread_cpu_ms() - t0;
  r.first_edits = app.edits_sent();
  map.take(page.last);

  std::vector<double> cpu, wall;
  r.edits_min = static_cast<std::size_t>(-1);
  for (int round = 0; round < rounds; ++round) {
    std::size_t idx = (static_cast<std::size_t>(round) * 997 + 13) % entries.size();
    const std::string id = list.peek()[idx]->id;
    const std::string sid = list.peek()[idx]->sid;
    std::size_t before = app.edits_sent();
    std::size_t batches = page.batches;
    double c = bench::thread_cpu_ms();
    double w = wall_ms();
    lib::util::change_entries(list, [&](const ProjectEntries& e) { return e.id == id; },
                              [](ProjectEntries& e) {
                                e.is_marked = !e.is_marked;
                                e.is_processing = !e.is_processing;
                              });
    ui::flush();
    wall.push_back(wall_ms() - w);
    cpu.push_back(bench::thread_cpu_ms() - c);
    std::size_t edits = app.edits_sent() - before;
    r.edits_min = std::min(r.edits_min, edits);
    r.edits_max = std::max(r.edits_max, edits);
    if (page.batches != batches + 1) {
      r.one_batch = false;
      continue;
    }
    // Checked after the clock stopped: every edit falls inside the changed row.
    long long tr = map.row_of("bmanual_" + sid);
    map.take(page.last);
    for (const auto& op : ui::Json::parse(page.last)) {
      long long at = op["op"] == "insert" ? op["parent"].get<long long>() : op["id"].get<long long>();
      if (!map.below(at, tr)) ++r.outside_row;
    }
  }
  r.cpu_median = bench::median(cpu);
  r.cpu_worst = *std::max_element(cpu.begin(), cpu.end());
  r.wall_median = bench::median(wall);
  return r;
}

void print(const char* what, const Result& r, int rounds) {
  std::printf("%s\n  first render %.1f ms CPU, %zu edits\n", what, r.first_ms, r.first_edits);
  std::printf("  one entry changed (%d rounds): median %.3f ms CPU (%.3f ms wall), worst %.3f ms CPU\n", rounds,
              r.cpu_median, r.wall_median, r.cpu_worst);
  std::printf("  edits per change: %zu to %zu; edits outside the changed row, all rounds: %zu\n", r.edits_min,
              r.edits_max, r.outside_row);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;
  const lib::util::Submissions entries = make_entries(5000);
  std::printf("5,000 entries of about %zu KB feedback each, host time from the list write to the edits sent\n",
              entries.front()->data.size() / 1024);
  run(entries, true, 1);  // warm-up: the first run pays for fresh memory pages
  Result table = run(entries, true, rounds);
  print("the submissions table (a keyed list of the entries):", table, rounds);
  const int visiting_rounds = std::max(1, rounds / 5);
  Result visiting = run(entries, false, visiting_rounds);
  print("the same rows as keyed children, every one visited by the body's diff:", visiting, visiting_rounds);
  bool ok = table.cpu_median <= 1.0 && table.outside_row == 0 && table.one_batch;
  std::printf("target: median at most 1 ms for the table, edits of that row only: %s\n", ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
