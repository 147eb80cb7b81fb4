// Escaping of text the host places into page scripts and page HTML.
//
//   " notify('" + escape_single_quoted(kind) + "', \"" + escape_double_quoted(msg) + "\"); "
//   "html: `" + escape_template(html) + "`"
//   "<b>" + escape_html(path) + "</b>"
//
// Whatever the text holds, the page receives it unchanged and it cannot end the
// literal (or add markup) early.
#pragma once

#include <string>
#include <string_view>

namespace lib::util {

// Content of a '...' literal: backslash, ', line feed, carriage return, U+2028, U+2029.
std::string escape_single_quoted(std::string_view text);

// Content of a "..." literal: backslash, ", line feed, carriage return, U+2028, U+2029.
std::string escape_double_quoted(std::string_view text);

// Content of a `...` literal: backslash, backquote and the "$" of every "${".
// Line feeds stay; a carriage return is escaped, since a template literal would
// turn CR LF into LF.
std::string escape_template(std::string_view text);

// Data inside HTML text or a double-quoted attribute: & < > " ' as references.
std::string escape_html(std::string_view text);

}  // namespace lib::util
