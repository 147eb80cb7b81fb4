// The licence screen at "/tab_eula": the end-user agreement as static text, with a
// toolbar that scrolls with it and leads back to "/".
#pragma once

#include "ui/node.hpp"

namespace view::eula {

ui::Node TabEULA();
ui::Node EulaToolbar();

}  // namespace view::eula
