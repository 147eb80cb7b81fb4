#include "lib/util/open_project.hpp"

#include <string>

#include "lib/util/notify.hpp"
#include "lib/util/store/sealed.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/unsaved.hpp"
#include "model/data.hpp"
#include "platform/stamp.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"

namespace lib::util {

void call_open_project(std::string_view path) {
  auto& file_open = ui::find_context<ui::Signal<model::data::SigFileOpen>>();
  ui::Navigator& navigator = ui::navigator();
  file_open.set(model::data::SigFileOpen{std::string(path)});
  // Stamped before the reading: a change made meanwhile is read again at the next write.
  auto stamp = platform::file_stamp(std::filesystem::path(path));
  auto project = read_project_file(path);
  if (!project) {
    // The reader has told the console why; the teacher is told that nothing
    // opened. The project list stays, and no path is left behind for the
    // marking screen to pair with the project that was open before.
    file_open.set({});
    notify("warning", "Project <b>" + store::notice_path(std::filesystem::path(path)) + "</b> could not be opened.");
    return;
  }
  hold_project_file(std::filesystem::path(path), stamp, *project);
  note_project_stored(*project);
  load_project(std::move(*project));
  navigator.push(Route(Route::TabNew));
}

}  // namespace lib::util
