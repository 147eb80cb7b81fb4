// The escaper of page scripts and page HTML (platform/escape.hpp) under the names
// the program's lib and screens use.
//
//   " notify('" + escape_single_quoted(kind) + "', \"" + escape_double_quoted(msg) + "\"); "
//   "<b>" + escape_html(path) + "</b>"
#pragma once

#include "platform/escape.hpp"

namespace lib::util {

using platform::escape_double_quoted;
using platform::escape_html;
using platform::escape_single_quoted;
using platform::escape_template;

}  // namespace lib::util
