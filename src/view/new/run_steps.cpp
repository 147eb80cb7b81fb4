/*
 * Holds the steps the upload, identify and marking runs share: three tests that pick a run's next
 * entry, the copy of an entry's fields a pass keeps, and the writes to the submissions list and
 * the progress map. Each progress write copies the map, changes the copy and sets the whole map
 * back, so the footer sees one new value per call.
 */
#include "view/new/run_steps.hpp"

#include "platform/console.hpp"
#include "platform/files.hpp"

namespace view::new_ {

using model::data::ProjectEntries;

// An entry that has a saved name (from the service or typed by the teacher) or is
// marked is on the service already: only its row's actions send it again, so no
// run replaces that name or pays for it twice.
bool wants_upload(const ProjectEntries& e) {
  return !e.is_uploaded && !e.is_auto_name && !e.is_name_saved && !e.is_marked && !e.is_processing;
}
// Identify takes only uploaded entries without a saved name; it releases each handled entry as
// name-saved and no longer uploaded, which fails this test and passes wants_marking, so an entry
// moves from run to run.
bool wants_identify(const ProjectEntries& e) {
  return e.is_uploaded && !e.is_name_saved && !e.is_marked && !e.is_processing;
}
bool wants_marking(const ProjectEntries& e) { return e.is_name_saved && !e.is_marked && !e.is_processing; }

std::string entry_file_name(std::string_view path) { return platform::last_name_text(path).value_or("Unknown File"); }

// The file name is worked out once here, so the progress item and console lines of a pass need no
// further look at the entry, which may be replaced while the pass waits.
PassEntry pass_entry(const ProjectEntries& e) { return {e.id, e.sid, e.path, entry_file_name(e.path), e.job_id}; }

void set_processing(const lib::util::SubmissionsSignal& list, const std::string& id, bool processing) {
  lib::util::change_entries(
      list, [&](const ProjectEntries& e) { return e.id == id; },
      [&](ProjectEntries& e) { e.is_processing = processing; });
}

void announce_pass(const lib::util::SubmissionsSignal& list, const ProgressSignal& progress, const PassEntry& pass,
                   double value) {
  // The entry is marked processing before its item is put, so the run's own test skips it from
  // this point on.
  set_processing(list, pass.id, true);
  platform::console::out_line("Selecting " + pass.path + " " + pass.file_name);
  put_progress(progress, pass.id, {pass.file_name, value});
  platform::console::out_line("Progress set " + progress_console(progress.peek()));
}

void put_progress(const ProgressSignal& progress, const std::string& id, model::data::ProgressInfo item) {
  ProgressMap map = progress.peek();
  map.insert_or_assign(id, std::move(item));
  progress.set(std::move(map));
}

void set_progress_value(const ProgressSignal& progress, const std::string& id, double value) {
  ProgressMap map = progress.peek();
  if (auto it = map.find(id); it != map.end()) it->second.progress = value;
  progress.set(std::move(map));
}

void remove_progress(const ProgressSignal& progress, const std::string& id) {
  ProgressMap map = progress.peek();
  map.erase(id);
  progress.set(std::move(map));
}

// The map is unordered, so items appear in the map's iteration order, not in list order.
std::string progress_console(const ProgressMap& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [id, item] : map) {
    if (!first) out += ", ";
    first = false;
    out += model::json::quote(id) + ": " + model::json::console(item);
  }
  return out + "}";
}

}  // namespace view::new_
