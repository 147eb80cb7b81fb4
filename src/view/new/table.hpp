// The submissions table of the marking screen: one row per entry, kept by the
// entry's id, with its status images, five actions, the name and the file.
//
//   ui::component(view::new_::SubmissionsTable, TableProps{list})
//
// The rows are a keyed list of the entries, by id (ui/keyed_list.hpp): a list
// write that keeps the entries' order renders only the rows whose entry changed;
// one that adds, removes or moves entries lays the rows out again, by id. Either
// way an unchanged row sends nothing, and a row's name field keeps what is typed
// there until the entry's stored name changes.
#pragma once

#include <cstddef>
#include <string>

#include "lib/util/submissions.hpp"
#include "ui/keyed_list.hpp"
#include "ui/node.hpp"
#include "ui/task.hpp"

namespace view::new_ {

struct TableProps {
  lib::util::SubmissionsSignal list;
  bool operator==(const TableProps&) const = default;
};

// The table, or the card saying there is nothing yet.
ui::Node SubmissionsTable(const TableProps& props);

// A row: its 0-based place and its entry (compared by address).
using RowProps = ui::ListItem<lib::util::Entry>;

ui::Node render_submission_row(const RowProps& props);

// Fetches the feedback of sid again and stores its text and total score in every
// entry with that sid.
ui::Task<> sync_entry_feedback(std::string sid, lib::util::SubmissionsSignal list);

// The file name of a path: its last component, or "Unknown File" when it has none.
std::string file_name_of(const std::string& path);

}  // namespace view::new_
