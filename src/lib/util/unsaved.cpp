#include "lib/util/unsaved.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "cells.hpp"
#include "lib/util/save_project.hpp"

namespace lib::util {

namespace {

using model::data::ProjectEntries;
using model::data::ProjectFile;

std::size_t& works_under_way() {
  static std::size_t count = 0;
  return count;
}

// Counts one work as under way for as long as it lives.
struct UnderWay {
  UnderWay() { ++works_under_way(); }
  ~UnderWay() { --works_under_way(); }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;
};

std::optional<ui::Signal<model::data::SigRefSaved>>& marking_table() {
  static std::optional<ui::Signal<model::data::SigRefSaved>> ref_saved;
  return ref_saved;
}

// What the file holds: the project's own fields, and its entries shared with the
// list that held them then (none: those APP_PROJECT holds, not yet in a list).
struct Stored {
  ProjectFile head;
  std::optional<Submissions> entries;
};

std::optional<Stored>& stored() {
  static std::optional<Stored> s;
  return s;
}

// Every member of the project but its entries, which are not copied. A member
// added to the record stops this from compiling until it is named here.
ProjectFile head_of(const ProjectFile& p) {
  const auto& [is_ref_saved, name, class_name, id, created_at, class_id, submissions] = p;
  (void)submissions;
  return ProjectFile{is_ref_saved, name, class_name, id, created_at, class_id, {}};
}

// Equal but for is_processing, which belongs to this window's runs and is never written.
bool same_entry(const ProjectEntries& a, const ProjectEntries& b) {
  if (a.is_processing == b.is_processing) return a == b;
  ProjectEntries released = a;
  released.is_processing = b.is_processing;
  return released == b;
}

template <class Now, class Then, class Shared>
bool same_entries(const Now& now, const Then& then, Shared shared) {
  if (now.size() != then.size()) return false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!shared(now[i], then[i])) return false;
  }
  return true;
}

bool same_as_stored(const ProjectFile& open, const Stored& s) {
  if (head_of(open) != s.head) return false;
  const auto& home = entries_list();
  if (!home) {
    // The entries are APP_PROJECT's, and nothing changes them there.
    if (!s.entries) return true;
    return same_entries(open.submissions, *s.entries,
                        [](const ProjectEntries& a, const Entry& b) { return same_entry(a, *b); });
  }
  if (!s.entries) return false;  // a list holds them, but they never moved into it: ask
  // An entry no run or action touched since is the very one stored.
  return same_entries(home->peek(), *s.entries,
                      [](const Entry& a, const Entry& b) { return a == b || same_entry(*a, *b); });
}

}  // namespace

ui::Task<> under_way(ui::Task<> work) {
  UnderWay counted;
  co_await std::move(work);
}

void watch_marking_table(const ui::Signal<model::data::SigRefSaved>& ref_saved) { marking_table() = ref_saved; }

void unwatch_marking_table() { marking_table().reset(); }

void note_project_stored(const ProjectFile& open) {
  const auto& home = entries_list();
  stored() = Stored{head_of(open), home ? std::optional<Submissions>(home->peek()) : std::nullopt};
}

void note_entries_moved(const SubmissionsSignal& list) {
  if (stored() && !stored()->entries) stored()->entries = list.peek();
}

void forget_stored_project() { stored().reset(); }

bool something_unsaved() {
  const auto& table = marking_table();
  if (!table || !table->peek().value) return false;
  if (works_under_way() > 0) return true;
  if (!stored()) return true;
  auto* project = APP_PROJECT.get();
  if (!project) return false;
  return !same_as_stored(*project->read(), *stored());
}

}  // namespace lib::util
