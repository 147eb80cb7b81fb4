// Notices and the information dialog shown in the page.
// None of these waits: each evaluates one script on the current page and returns.
// Before the window exists they have no effect.
#pragma once

#include <string_view>

namespace lib::util {

// kind: "success", "warning", "error", "info" or "danger"; message: HTML.
void notify(std::string_view kind, std::string_view message);
void notify_perm(std::string_view kind, std::string_view message);
void notify_close();
void alert(std::string_view html);

}  // namespace lib::util
