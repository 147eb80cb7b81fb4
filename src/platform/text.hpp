// Small text services of the libraries below: UTF-8 validation (GLib), case
// mapping (ICU) and URL escaping (libcurl).
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// True when the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// Upper case by the root locale's full mapping ("ß" becomes "SS").
std::string upper_case(std::string_view text);

// Every byte but the unreserved ASCII letters, digits and "-._~" as %XX.
std::string url_escape(std::string_view text);

}  // namespace platform::text
