// The submissions table of the marking screen: one row per entry, kept by the
// entry's id, with its status images, five actions, the name and the file.
//
//   ui::component(view::new_::SubmissionsTable, TableProps{list})
//
// Each row is a component of its own entry (shared, compared by address). A list
// write that keeps the entries' order renders only the rows whose entry changed;
// one that adds, removes or moves entries lays the rows out again, by id. Either
// way an unchanged row sends nothing, so a name being typed there stays.
#pragma once

#include <cstddef>
#include <string>

#include "lib/util/submissions.hpp"
#include "ui/node.hpp"
#include "ui/task.hpp"

namespace view::new_ {

struct TableProps {
  lib::util::SubmissionsSignal list;
  bool operator==(const TableProps&) const = default;
};

// The table, or the card saying there is nothing yet.
ui::Node SubmissionsTable(const TableProps& props);

struct RowProps {
  std::size_t position = 0;  // 0-based place in the list
  lib::util::Entry entry;
  friend bool operator==(const RowProps& a, const RowProps& b) {
    return a.position == b.position && a.entry.get() == b.entry.get();
  }
};

ui::Node render_submission_row(const RowProps& props);

// Fetches the feedback of sid again and stores its text and total score in every
// entry with that sid.
ui::Task<> sync_entry_feedback(std::string sid, lib::util::SubmissionsSignal list);

// The file name of a path: its last component, or "Unknown File" when it has none.
std::string file_name_of(const std::string& path);

}  // namespace view::new_
