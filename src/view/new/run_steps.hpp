// Steps the three runs share: which entry a run takes next, the entry's fields a
// pass keeps, and the writes of the list and of the progress map. Every write is
// one copy, change and set with no wait in it, and finds its entries by `id`.
//
//   const auto* e = view::new_::first_entry(list.peek(), view::new_::wants_marking);
//   if (!e) co_return;
//   view::new_::PassEntry pass = view::new_::pass_entry(*e);
//   view::new_::set_processing(list, pass.id, true);
//   view::new_::put_progress(progress, pass.id, {pass.file_name, 30});
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/task.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

// What each run takes: the first entry in list order that its test accepts.
bool wants_upload(const model::data::ProjectEntries& e);
bool wants_identify(const model::data::ProjectEntries& e);
bool wants_marking(const model::data::ProjectEntries& e);

template <class Wants>
const model::data::ProjectEntries* first_entry(const lib::util::Submissions& list, Wants&& wants) {
  for (const auto& e : list)
    if (wants(*e)) return e.get();
  return nullptr;
}

// The fields of the chosen entry that a pass keeps across its waits (the entry
// itself may be replaced meanwhile).
struct PassEntry {
  std::string id;
  std::string sid;
  std::string path;
  std::string file_name;
  std::string job_id;  // the job the service holds for the entry already, if any
};
PassEntry pass_entry(const model::data::ProjectEntries& e);

// The last component of a path, or "Unknown File" when it has none or it is not
// valid UTF-8.
std::string entry_file_name(std::string_view path);

// Sets is_processing on every entry with the id.
void set_processing(const lib::util::SubmissionsSignal& list, const std::string& id, bool processing);

// The start of an identify or marking pass: the entry marked processing, its
// item put in the map at value, and the lines "Selecting <path> <file name>" and
// "Progress set <map>".
void announce_pass(const lib::util::SubmissionsSignal& list, const ProgressSignal& progress, const PassEntry& pass,
                   double value);

// Inserts or replaces the item under id.
void put_progress(const ProgressSignal& progress, const std::string& id, model::data::ProgressInfo item);
// Sets the progress of the item under id when there is one (the map is set back either way).
void set_progress_value(const ProgressSignal& progress, const std::string& id, double value);
void remove_progress(const ProgressSignal& progress, const std::string& id);

// The passes of a run: while its stop is not set, the first entry that wants
// accepts is marked processing (and announced at announce, when given) and pass
// is awaited with it. The pass releases its entry; it returns false to end the run.
template <class Busy, class Stop, class Wants, class Pass>
ui::Task<> each_pass(const RunSignals<Busy, Stop>& s, Wants wants, std::optional<double> announce, Pass pass) {
  while (!s.stop.peek().value) {
    const model::data::ProjectEntries* next = first_entry(s.list.peek(), wants);
    if (!next) break;
    const PassEntry entry = pass_entry(*next);
    if (announce) {
      announce_pass(s.list, s.progress, entry, *announce);
    } else {
      set_processing(s.list, entry.id, true);
    }
    auto step = pass(entry);
    if (!co_await std::move(step)) break;
  }
}

// Console form of the map: {"ATT_1": ProgressInfo { name: "a.pdf", progress: 30.0 }}.
std::string progress_console(const ProgressMap& map);

}  // namespace view::new_
