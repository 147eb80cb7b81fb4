// The marking screen at "/tab_new".
#pragma once

#include "ui/node.hpp"

namespace view::new_ {

ui::Node TabNew();

}  // namespace view::new_
