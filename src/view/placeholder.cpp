/*
 * Gives each screen that is not built yet a body: stand_in renders a screen-placeholder div whose
 * text is "Screen " followed by the given name, for example "Screen view::menu::AppMenu".
 */
#include "view/placeholder.hpp"

namespace {
ui::Node stand_in(const char* name) {
  return ui::el("div").attr("class", "screen-placeholder").text(std::string("Screen ") + name);
}
}  // namespace

namespace view::login {
ui::Node LoginForm() { return stand_in("view::login::LoginForm"); }
}
namespace view::eula {
ui::Node TabEULA() { return stand_in("view::eula::TabEULA"); }
}
namespace view::config {
ui::Node TabConfig() { return stand_in("view::config::TabConfig"); }
}
namespace view::edit {
ui::Node TabEdit() { return stand_in("view::edit::TabEdit"); }
}
namespace view::menu {
ui::Node AppMenu() { return stand_in("view::menu::AppMenu"); }
}

ui::Node TabSelectFolder() { return stand_in("TabSelectFolder"); }
