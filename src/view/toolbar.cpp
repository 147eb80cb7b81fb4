/*
 * Builds the shared toolbar pieces. button turns a ButtonSpec into a button holding an icon and an
 * optional label span, group wraps buttons in a labelled group, and bar wraps content in a
 * container with the toolbar id and role.
 */
#include "view/toolbar.hpp"

#include <string>
#include <utility>

namespace view::toolbar {

// The spec is taken by value so its strings can be moved into the attributes.
ui::Node button(ButtonSpec look) {
  ui::Node b = ui::el("button")
                   .attr("class", std::move(look.classes))
                   .attr("title", std::move(look.title))
                   .attr("aria-label", std::move(look.aria))
                   .child(ui::el("i").attr("class", std::move(look.icon)));
  // A nullopt label adds no span. An empty label adds an empty span that still carries the ms-2
  // spacing.
  if (look.label) {
    ui::Node span = ui::el("span").attr("class", "ms-2");
    if (!look.label->empty()) span = std::move(span).text(std::move(*look.label));
    b = std::move(b).child(std::move(span));
  }
  return b;
}

ui::Node group(std::vector<ui::Node> buttons, ui::Str classes) {
  return ui::el("div")
      .attr("class", std::move(classes))
      .attr("role", "group")
      .attr("aria-label", "Basic actions")
      .children(std::move(buttons));
}

ui::Node bar(std::vector<ui::Node> content, ui::Str extra_classes, ui::Str style) {
  std::string classes = "toolbar btn-toolbar";
  // Extra classes are appended after a space only when present: "d-flex" gives "toolbar
  // btn-toolbar d-flex".
  if (!extra_classes.empty()) classes += " " + extra_classes.str();
  return ui::el("div")
      .attr("class", "container-fluid")
      .attr("id", "toolbar")
      .child(ui::el("div")
                 .attr("class", std::move(classes))
                 .attr("role", "toolbar")
                 .attr("aria-label", "Toolbar with button groups")
                 .attr("style", std::move(style))
                 .children(std::move(content)));
}

}  // namespace view::toolbar
