// The menu screen at "/tab_menu": four tiles, the service's news fetched once per
// visit, and a toolbar with Logout and the credits balance.
#pragma once

#include <string>
#include <string_view>

#include "ui/node.hpp"

namespace view::menu {

ui::Node AppMenu();
// Redrawn whenever the credits poller writes SigCredits.
ui::Node MenuToolbar();

// The news page of a news uri: the base URL, "/pages/" and the uri with every "_"
// turned into "/".
std::string news_page_url(std::string_view uri);

}  // namespace view::menu
