#include "lib/util/save_project.hpp"

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"

namespace lib::util {

ProjectSave save_open_project(const std::string& folder, bool encrypt,
                              const std::function<void(model::data::ProjectFile&)>& change,
                              const ui::Signal<model::data::SigRefSaved>& ref_saved) {
  using platform::console::out_line;
  out_line("Modify values " + model::json::quote(folder));
  auto* project = APP_PROJECT.get();
  if (!project) return {};
  change(*project->write());
  out_line("Before Extract");
  // Declared before the read lock, so the notice shows once the lock is gone:
  // no page evaluation runs under a cell lock.
  HeldNotices held;
  // Held from the copy to the signal, so no one changes the project meanwhile.
  auto open = project->read();
  out_line("Extracting Project " + model::json::console(*open));
  save_project_encrypt(folder, *open, encrypt);
  out_line("Project Saved");
  ref_saved.set({true});
  return {.saved = true};
}

}  // namespace lib::util
