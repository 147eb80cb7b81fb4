#include "lib/util/save_project.hpp"

#include <utility>

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/unsaved.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"

namespace lib::util {

namespace {

// The list that holds the open project's entries now; none: APP_PROJECT does.
std::optional<SubmissionsSignal>& entries_home() {
  static std::optional<SubmissionsSignal> home;
  return home;
}

// The open project with its entries from where they live (while a list holds
// them, the project itself has none to copy).
model::data::ProjectFile as_now(const model::data::ProjectFile& open) {
  model::data::ProjectFile now = open;
  if (const auto& home = entries_home()) now.submissions = plain_entries(home->peek());
  return now;
}

}  // namespace

void keep_entries_in(const SubmissionsSignal& list) {
  std::vector<model::data::ProjectEntries> entries;
  if (auto* project = APP_PROJECT.get()) {
    auto open = project->write();
    entries = std::move(open->submissions);
    open->submissions.clear();
  }
  list.set(share_entries(std::move(entries)));
  entries_home() = list;
  note_entries_moved(list);
}

const std::optional<SubmissionsSignal>& entries_list() { return entries_home(); }

void give_entries_back(const SubmissionsSignal& list) {
  forget_stored_project();
  auto& home = entries_home();
  if (!home || *home != list) return;
  home.reset();
  std::vector<model::data::ProjectEntries> entries = plain_entries(list.peek());
  for (auto& e : entries) e.is_processing = false;
  if (auto* project = APP_PROJECT.get()) project->write()->submissions = std::move(entries);
}

ProjectSave save_open_project(const std::string& folder, bool encrypt,
                              const std::function<void(model::data::ProjectFile&)>& change,
                              const ui::Signal<model::data::SigRefSaved>& ref_saved) {
  using platform::console::out_line;
  out_line("Modify values " + model::json::quote(folder));
  auto* project = APP_PROJECT.get();
  if (!project) return {};
  if (change) change(*project->write());
  out_line("Before Extract");
  // Declared before the read lock, so the notice shows once the lock is gone:
  // no page evaluation runs under a cell lock.
  HeldNotices held;
  // Held from the copy to the signal, so no one changes the project meanwhile.
  auto open = project->read();
  model::data::ProjectFile now = as_now(*open);
  out_line("Extracting Project " + model::json::console(now));
  const bool written =
      save_project_encrypt(folder, std::move(now), encrypt, FreeName::Take) == ProjectWrite::Written;
  if (written) note_project_stored(*open);
  out_line("Project Saved");
  if (written) ref_saved.set({true});
  return {.saved = true, .written = written};
}

}  // namespace lib::util
