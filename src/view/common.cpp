/*
 * Shared screen helpers: markup for the falling-lines backdrop, a page script that replaces the
 * body's class, service and asset URLs passed straight to their libraries, and a copy of one
 * string field of APP_CONFIG.
 */
#include "view/common.hpp"

#include "cells.hpp"
#include "lib/util/service/client.hpp"
#include "platform/web_files.hpp"
#include "ui/page.hpp"

namespace view {

ui::Node falling_lines() {
  return ui::el("div")
      .attr("class", "lines")
      .child(ui::el("div").attr("class", "line"))
      .child(ui::el("div").attr("class", "line"))
      .child(ui::el("div").attr("class", "line"));
}

void set_body_class(std::string_view body_class) {
  // Only the program's own class names come here; they hold no quote.
  (void)ui::eval_on_page("document.body.className = '" + std::string(body_class) + "';");
}

std::string service_page(std::string_view path) { return lib::util::service_url(path); }

std::string config_text(std::string model::data::AppConfig::*field) {
  auto* cell = APP_CONFIG.get();
  // An unset config cell gives an empty string instead of failing.
  if (!cell) return {};
  // The field is picked through the member pointer and copied while the read guard lives, so the
  // caller's string outlives the lock.
  return (*cell->read()).*field;
}

std::string asset(std::string_view name) { return platform::web::asset_url(name); }

}  // namespace view
