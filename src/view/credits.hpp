// The credits balance as the screens write it: the shortest decimal text that reads
// back as the same 32-bit float, positional (never an exponent), with commas between
// the digit groups of the integer part.
//
//   view::credits_text(1234.5f)        // "1,234.5"
//   view::credits_text(2147483648.0f)  // "2,147,483,600": the float's shortest digits
#pragma once

#include <string>

#include "ui/node.hpp"

namespace view {

std::string credits_text(float value);

// How one screen draws its credits badges: the class and style of the value badge.
struct CreditsLook {
  ui::Str value_class;  // "badge bg-light"
  ui::Str value_style;  // "cursor: pointer; color: #4CAF50; font-size: 0.8rem"
};

// The "CREDITS" badge followed by a link without an address holding the value badge.
ui::Node credits_badges(float value, const CreditsLook& look);

}  // namespace view
