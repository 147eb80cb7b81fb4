// The open project as it is now, and its save to the project folder from the
// marking toolbar's Save and from the page's save message.
//
// While the marking screen shows the project, its entries live in the screen's
// submissions list and not in APP_PROJECT, so that a large project's feedback is
// held once. Every write of the open project goes through save_open_project(),
// which takes the entries from wherever they live.
//
//   lib::util::keep_entries_in(list);      // the screen takes the entries
//   auto done = lib::util::save_open_project(folder, /*encrypt=*/true, {}, ref_saved);
//   if (!done.saved) ...                    // no open project: nothing was written
//   lib::util::give_entries_back(list);    // the screen goes: APP_PROJECT holds them again
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/signal.hpp"

namespace lib::util {

// Moves the open project's entries into list, which holds them from now on.
void keep_entries_in(const SubmissionsSignal& list);
// Moves the entries of list back into the open project, when list holds them.
// The runs that worked on them are gone with the list: none is processing.
void give_entries_back(const SubmissionsSignal& list);
// The list that holds the entries now; none: APP_PROJECT does.
const std::optional<SubmissionsSignal>& entries_list();

struct ProjectSave {
  bool saved = false;    // false: there is no open project
  bool written = false;  // false: refused or failed, and the write said so; nothing was written
};

// Prints "Modify values <folder>", applies change (when given) to the open
// project under its write lock, then writes the project as it is now
// (encrypted or plain) to the file it owns or its first free name, with the
// lines "Before Extract", "Extracting Project <project>" and "Project Saved",
// and sets ref_saved once the file is written. The write's notice shows once
// the project's lock is released.
ProjectSave save_open_project(const std::string& folder, bool encrypt,
                              const std::function<void(model::data::ProjectFile&)>& change,
                              const ui::Signal<model::data::SigRefSaved>& ref_saved);

}  // namespace lib::util
