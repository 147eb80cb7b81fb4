// How the account's credits are written on the menu toolbar and the marking
// screen's info line.
//
//   view::credits_text(1234.5f);   // "1,234.5"
#pragma once

#include <string>

namespace view {

// The shortest positional decimal that reads back as the same float, with a ","
// before every group of three digits of the whole part.
std::string credits_text(float credits);

}  // namespace view
