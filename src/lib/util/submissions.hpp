// The marking screen's submissions list: entries shared between copies of the
// list, so that a write copies pointers, not feedback texts, and a row can tell
// that its entry changed by its address.
//
//   auto list = ui::find_context<lib::util::SubmissionsSignal>();
//   lib::util::change_entries(list, [&](const auto& e) { return e.id == id; },
//                             [](model::data::ProjectEntries& e) { e.is_processing = true; });
//   std::vector<model::data::ProjectEntries> plain = lib::util::plain_entries(list.peek());
//
// Every writer follows one step with no wait in it: copy the list, change the
// entries it means, set the list back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/data.hpp"
#include "ui/signal.hpp"

namespace lib::util {

using Entry = std::shared_ptr<const model::data::ProjectEntries>;
using Submissions = std::vector<Entry>;
using SubmissionsSignal = ui::Signal<Submissions>;

inline Entry share_entry(model::data::ProjectEntries e) {
  return std::make_shared<const model::data::ProjectEntries>(std::move(e));
}

inline Submissions share_entries(std::vector<model::data::ProjectEntries> entries) {
  Submissions shared;
  shared.reserve(entries.size());
  for (auto& e : entries) shared.push_back(share_entry(std::move(e)));
  return shared;
}

inline std::vector<model::data::ProjectEntries> plain_entries(const Submissions& list) {
  std::vector<model::data::ProjectEntries> plain;
  plain.reserve(list.size());
  for (const auto& e : list) plain.push_back(*e);
  return plain;
}

// Whether an entry of the list has the sid: a removed entry gets no request.
inline bool lists_sid(const Submissions& list, std::string_view sid) {
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e->sid == sid; });
}

// Copies the list, applies change(ProjectEntries&) to a fresh copy of every entry
// that match(const ProjectEntries&) picks, and sets the list back; the other
// entries stay shared. Returns how many entries changed.
template <class Match, class Change>
std::size_t change_entries(const SubmissionsSignal& list, Match&& match, Change&& change) {
  Submissions copy = list.peek();
  std::size_t changed = 0;
  for (auto& entry : copy) {
    if (!match(*entry)) continue;
    model::data::ProjectEntries next = *entry;
    change(next);
    entry = share_entry(std::move(next));
    ++changed;
  }
  list.set(std::move(copy));
  return changed;
}

}  // namespace lib::util
