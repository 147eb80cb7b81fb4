// A 5,000-row submissions-style table: host time of the first render and of one
// row's flag change (render of the whole table, diff, edit list), with a page that
// only takes the edits. Target: at most 5 ms per one-row update.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace {

struct Entry {
  std::string sid;
  std::string name;
  std::string path;
  bool is_new = true;
  bool is_uploaded = false;
  bool is_name_saved = false;
  bool is_marked = false;
  bool is_processing = false;
  bool is_auto_name = false;
};

class NullPage : public ui::Page {
 public:
  void apply(const std::string& edits) override {
    bytes += edits.size();
    ++batches;
  }
  ui::Receiver<ui::Json> eval(const std::string&) override { return ui::make_channel<ui::Json>().second; }
  std::size_t bytes = 0;
  std::size_t batches = 0;
};

ui::Signal<std::vector<Entry>>* g_list = nullptr;

ui::Node button(const char* title, const char* icon, std::string id, bool disabled) {
  auto b = ui::el("button").attr("class", "btn btn-small btn-secondary").attr("title", title);
  if (!id.empty()) b = std::move(b).attr("id", std::move(id));
  return std::move(b).attr_if(disabled, "disabled").on("click", [] {}).child(ui::el("i").attr("class", icon));
}

ui::Node row(std::size_t i, const Entry& e) {
  auto status = ui::el("td");
  if (e.is_new)
    status = std::move(status).child(ui::el("img")
                                         .attr("style", "width: 32px; height: auto;")
                                         .attr("title", "New File")
                                         .attr("src", "/assets/note.gif"));
  if (e.is_uploaded)
    status = std::move(status).child(ui::el("img")
                                         .attr("style", "width: 32px; height: auto;")
                                         .attr("title", "Uploaded File")
                                         .attr("src", "/assets/submit.gif"));
  if (e.is_name_saved)
    status = std::move(status).child(ui::el("img")
                                         .attr("style", "width: 32px; height: auto;")
                                         .attr("title", e.is_marked ? "Marked Submission" : "Name Identified File")
                                         .attr("src", e.is_marked ? "/assets/marked.gif" : "/assets/identified.gif"));
  return ui::el("tr")
      .attr_if(e.is_processing, "class", "table-danger")
      .child(ui::el("td").attr("class", e.is_new ? "text-end bg-warning" : "text-end ").text(std::to_string(i + 1)))
      .child(std::move(status))
      .child(ui::el("td").child(
          ui::el("div")
              .attr("class", "btn-group")
              .child(button("Save and Finalized Name/ID", "fa-solid fa-floppy-disk", "bname_" + e.sid,
                            !e.is_uploaded && e.is_auto_name))
              .child(button("Remove this Entry", "fa-solid fa-trash-can", "", false))
              .child(button("View feedback", "fa-solid fa-eye", "", !e.is_marked))
              .child(button("Manual marking again", "fa-solid fa-angles-up", "bmanual_" + e.sid, !e.is_marked))
              .child(button("Sync feedback data with Server", "fa-solid fa-retweet", "", !e.is_marked))))
      .child(ui::el("td").attr("style", "min-width: 250px").text(e.name))
      .child(ui::el("td").child(ui::el("div")
                                    .attr("class", "text-truncate col-10")
                                    .attr("title", e.path)
                                    .child(ui::el("a")
                                               .attr("class", "text-decoration-underline")
                                               .attr("style", "cursor:pointer")
                                               .on("click", [] {})
                                               .text(e.path.substr(e.path.rfind('/') + 1)))));
}

struct RowProps {
  std::size_t position;
  Entry entry;
  bool operator==(const RowProps& o) const {
    const Entry& a = entry;
    const Entry& b = o.entry;
    return position == o.position && a.sid == b.sid && a.name == b.name && a.path == b.path &&
           a.is_new == b.is_new && a.is_uploaded == b.is_uploaded && a.is_name_saved == b.is_name_saved &&
           a.is_marked == b.is_marked && a.is_processing == b.is_processing && a.is_auto_name == b.is_auto_name;
  }
};
ui::Node row_component(const RowProps& p) { return row(p.position, p.entry); }
bool g_components = false;

ui::Node table() {
  const auto& list = g_list->read();
  ui::Nodes rows;
  rows.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    rows.push_back(g_components ? ui::component(row_component, RowProps{i, list[i]}) : row(i, list[i]));
  return ui::el("table")
      .attr("class", "table table-striped table-hover")
      .child(ui::el("tbody").children(std::move(rows)));
}

// CPU time of this thread: the host's own cost, steady when the machine is busy.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}


struct Result {
  double first;
  std::size_t first_ops;
  double median;
  double worst;
  std::size_t ops;
};

Result run(const std::vector<Entry>& entries, int rounds) {
  ui::Signal<std::vector<Entry>> list(entries);
  g_list = &list;
  NullPage page;
  Result r{};
  double t0 = cpu_ms();
  ui::Renderer app(page, ui::component(table));
  r.first = cpu_ms() - t0;
  r.first_ops = app.edits_sent();
  std::vector<double> updates;
  for (int round = 0; round < rounds; ++round) {
    std::size_t idx = (static_cast<std::size_t>(round) * 997) % entries.size();
    list.with_mut([&](auto& v) { v[idx].is_marked = !v[idx].is_marked; });
    std::size_t before = app.edits_sent();
    double t = cpu_ms();
    ui::flush();
    updates.push_back(cpu_ms() - t);
    r.ops = std::max(r.ops, app.edits_sent() - before);
  }
  std::sort(updates.begin(), updates.end());
  r.median = updates[updates.size() / 2];
  r.worst = updates.back();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  std::vector<Entry> entries(5000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].sid = "SUB_" + std::to_string(100000 + i);
    entries[i].name = "Student " + std::to_string(i);
    entries[i].path = "/home/teacher/work/class-1/submission-" + std::to_string(i) + ".pdf";
  }
  std::printf("5000-row table, host CPU time per render pass (%d one-row flag changes each)\n", rounds);
  Result plain = run(entries, rounds);
  std::printf("rows as plain markup:  first render %.1f ms (%zu edits); one row: median %.2f ms, worst %.2f ms, %zu edits\n",
              plain.first, plain.first_ops, plain.median, plain.worst, plain.ops);
  g_components = true;
  Result comp = run(entries, rounds);
  std::printf("rows as components:    first render %.1f ms (%zu edits); one row: median %.2f ms, worst %.2f ms, %zu edits\n",
              comp.first, comp.first_ops, comp.median, comp.worst, comp.ops);
  bool ok = comp.median <= 5.0;
  std::printf("target: one-row update <= 5 ms with row components: %s\n", ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
