// Notices and the information dialog shown in the page.
//
//   lib::util::notify("success", "Saved to <b>" + lib::util::escape_html(path) + "</b>");
//
// None of these waits: each evaluates BRIDGE_SCRIPT and one call on the current
// page and returns, without reading the evaluation's channel. Before the window
// exists, and before the page's notice functions are set up, they have no effect.
// Texts are HTML: escape the data they carry with escape_html (bridge/escape.hpp).
#pragma once

#include <string_view>

namespace lib::util {

// kind: "success", "warning", "error", "info" or "danger" (the alert style).
void notify(std::string_view kind, std::string_view message);
// Stays until the user closes it or notify_close() runs.
void notify_perm(std::string_view kind, std::string_view message);
// Closes every notice on the page.
void notify_close();
// The modal "Information" dialog with one Ok button.
void alert(std::string_view html);

// While one of these lives, the four functions above keep their scripts and
// evaluate them, in order, when the last one goes. For code that holds a cell
// lock, under which no page evaluation may run:
//
//   lib::util::HeldNotices held;       // made before the guard, so it ends after it
//   auto project = APP_PROJECT.get()->read();
//   lib::util::save_project_encrypt(folder, *project, false);   // its notice waits
class HeldNotices {
 public:
  HeldNotices();
  ~HeldNotices();
  HeldNotices(const HeldNotices&) = delete;
  HeldNotices& operator=(const HeldNotices&) = delete;
};

// Page address of the assets image shown in the re-marking notice.
inline constexpr std::string_view LOADING_ICON_URL = "/assets/loading.svg";

}  // namespace lib::util
