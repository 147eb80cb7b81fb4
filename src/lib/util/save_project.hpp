// The save of the open project to the project folder, from the marking toolbar's
// Save and from the page's save message.
//
//   auto done = lib::util::save_open_project(
//       folder, /*encrypt=*/true, [&](model::data::ProjectFile& p) { p.submissions = entries; }, ref_saved);
//   if (!done.saved) ...   // no open project: nothing was written
#pragma once

#include <functional>
#include <string>

#include "model/data.hpp"
#include "ui/signal.hpp"

namespace lib::util {

struct ProjectSave {
  bool saved = false;  // false: there is no open project
};

// Prints "Modify values <folder>", applies change to the open project under its
// write lock, then writes it (encrypted or plain) with the lines "Before
// Extract", "Extracting Project <project>" and "Project Saved" and sets
// ref_saved. The write's notice shows once the project's lock is released.
ProjectSave save_open_project(const std::string& folder, bool encrypt,
                              const std::function<void(model::data::ProjectFile&)>& change,
                              const ui::Signal<model::data::SigRefSaved>& ref_saved);

}  // namespace lib::util
