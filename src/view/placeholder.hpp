// Stand-ins for the screens until each is built: every one renders a plain element
// that names the screen it stands for.
#pragma once

#include "ui/node.hpp"

namespace view::login {
ui::Node LoginForm();
}
namespace view::eula {
ui::Node TabEULA();
}
namespace view::config {
ui::Node TabConfig();
}
namespace view::edit {
ui::Node TabEdit();
}
namespace view::menu {
ui::Node AppMenu();
}

// The folder-selection screen belongs to the root.
ui::Node TabSelectFolder();
