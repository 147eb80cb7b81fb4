// Escaping of text placed into page scripts and page HTML: one table of cases
// (escape.cpp) for every form.
//
//   " notify('" + escape_single_quoted(kind) + "', \"" + escape_double_quoted(msg) + "\"); "
//   "html: `" + escape_template(html) + "`"
//   "<b>" + escape_html(path) + "</b>"
//   " askOpenProject('" + js_string_literal(path) + "'); "     // a quoted literal inside '...'
//   "evaluate(" + json_string_literal(script) + ");"            // a JSON string as a literal
//
// Whatever the text holds, the page receives it unchanged and it cannot end the
// literal (or add markup) early.
#pragma once

#include <string>
#include <string_view>

namespace platform {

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

// The text as a double-quoted literal, quotes included, fit to stand inside a
// '...' or "..." literal too: backslash and both quotes escaped, every control or
// non-printable character (U+2028 and U+2029 too) as \uXXXX (a surrogate pair
// outside the BMP), a malformed UTF-8 sequence as \uFFFD.
std::string js_string_literal(std::string_view text);

// The text as a JSON string (quotes included), which is a script literal too;
// malformed UTF-8 becomes U+FFFD.
std::string json_string_literal(std::string_view text);

}  // namespace platform
