// What a Quit would lose while the marking screen shows its table: a project that
// differs from the one its file holds, or work under way whose result is not in
// the project yet.
//
//   ui::spawn(lib::util::under_way(run_marking(signals)));  // counted while it runs
//   lib::util::note_project_stored(project);               // after a write, at an open
//   if (lib::util::something_unsaved()) ...                 // at Quit only
//
// Nothing here runs when an entry changes: the stored project shares the list's
// entries, and the comparison is made when it is asked for.
#pragma once

#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace lib::util {

// Runs work; while it runs, something is under way (a run of the toolbar, a row's
// Manual marking or Sync). Its end, or its drop with the screen, ends that.
ui::Task<> under_way(ui::Task<> work);

// The marking screen, from its mount to its unmount: it shows the table while
// ref_saved is on.
void watch_marking_table(const ui::Signal<model::data::SigRefSaved>& ref_saved);
void unwatch_marking_table();

// open, as Save would write it now, is what its file holds: call right after a
// successful write of the open project, and at an open with the project read.
// The entries are taken from the list that holds them, or, while none does, are
// those of APP_PROJECT until they move into a list (note_entries_moved).
void note_project_stored(const model::data::ProjectFile& open);
// The open project's entries moved from APP_PROJECT into list, unchanged.
void note_entries_moved(const SubmissionsSignal& list);
// A new project, or the screen gone: no file holds what is open.
void forget_stored_project();

// While the marking table shows: work is under way, or the open project differs,
// is_processing aside, from what was last stored (also when nothing was). False
// on every other screen. Call without APP_PROJECT's lock held.
bool something_unsaved();

}  // namespace lib::util
