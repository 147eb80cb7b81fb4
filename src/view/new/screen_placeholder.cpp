// Stands in for the marking screen until it is built.
#include "view/new/screen.hpp"

namespace view::new_ {

ui::Node TabNew() { return ui::el("div").attr("class", "screen-placeholder").text("Screen view::new_::TabNew"); }

}  // namespace view::new_
