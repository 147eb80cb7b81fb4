// Opening a project file as the open project, from a handler or task below the root.
#pragma once

#include <string_view>

namespace lib::util {

// Sets SigFileOpen to the path first, loads the file (any layout) into
// APP_PROJECT and moves to the marking screen. A file that cannot be read is
// reported by the reader and with the "warning" notice "Project <b>PATH</b>
// could not be opened.", and changes nothing: SigFileOpen is emptied again and
// the user stays where they were. Call without APP_PROJECT's lock held.
void call_open_project(std::string_view path);

}  // namespace lib::util
