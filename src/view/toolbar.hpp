// The toolbar markup that every screen's toolbar shares: the fixed dark bar, its
// button groups and the amber outline buttons with an icon and an optional label.
//
//   ui::Node bar = view::toolbar::bar({view::toolbar::group({
//       view::toolbar::button({.title = "Back", .aria = "Back", .icon = "fa-solid fa-arrow-left",
//                              .label = "Back"}).on("click", [] { go_back(); }),
//   })});
//
// A button is an element: chain `.on(...)`, `.attr(...)` or `.attr_if(...)` onto it.
#pragma once

#include <optional>
#include <vector>

#include "ui/node.hpp"

namespace view::toolbar {

inline constexpr const char* BAR_STYLE = "background: #1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%;";

struct ButtonSpec {
  ui::Str title;
  ui::Str aria;
  ui::Str icon;                    // the icon's whole class list: "fa-solid fa-arrow-left"
  std::optional<ui::Str> label;    // a label span ("ms-2") after the icon; "" gives the span without text
  ui::Str classes = "btn btn-outline-dark text-warning";
};

// <button class=… title=… aria-label=…><i class=icon></i>[<span class="ms-2">label</span>]</button>
ui::Node button(ButtonSpec look);

// <div class=classes role="group" aria-label="Basic actions">buttons…</div>
ui::Node group(std::vector<ui::Node> buttons, ui::Str classes = "btn-group me-2");

// <div class="container-fluid" id="toolbar"><div class="toolbar btn-toolbar[ extra]" role="toolbar"
//  aria-label="Toolbar with button groups" style=style>content…</div></div>
ui::Node bar(std::vector<ui::Node> content, ui::Str extra_classes = "", ui::Str style = BAR_STYLE);

}  // namespace view::toolbar
