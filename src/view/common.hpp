// Pieces several screens share: the falling-lines backdrop, the body class set by
// a page script, the service's web pages, and fields copied out of APP_CONFIG.
#pragma once

#include <string>
#include <string_view>

#include "model/data.hpp"
#include "ui/node.hpp"

namespace view {

// <div class="lines"> with three empty <div class="line">, placed first on the
// login and menu screens.
ui::Node falling_lines();

// Replaces the page body's whole class attribute ("bg-black", "bg-blue"); the
// script runs on its own and nobody waits for it.
void set_body_class(std::string_view body_class);

// The service's base URL followed by path: every outside address of the screens.
std::string service_page(std::string_view path);

// One field of APP_CONFIG, copied under the read lock (empty when the cell is empty).
std::string config_text(std::string model::data::AppConfig::*field);

// An image of the assets folder by its file name ("logo.png").
std::string asset(std::string_view name);

}  // namespace view
