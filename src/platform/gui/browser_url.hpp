// Which addresses the page may hand to the system browser.
#pragma once

#include <string_view>

namespace platform::gui {

// True for an absolute http or https address with a host.
bool is_browser_url(std::string_view url);

}  // namespace platform::gui
