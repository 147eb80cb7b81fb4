// Reply text decoding by the charset of its Content-Type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// The WHATWG encoding name for a label ("latin1" gives "windows-1252"); labels are
// matched without case and surrounding ASCII white space. Nothing for unknown labels.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The encoding a Content-Type value names: the charset parameter's label when the
// value holds only tab and visible ASCII and parses as a media type; else "utf-8".
std::string_view encoding_for_content_type(std::optional<std::string_view> content_type);

// Decodes body to UTF-8 in the encoding of content_type. A leading byte-order mark
// (UTF-8, UTF-16LE, UTF-16BE) decides the encoding instead and is removed; malformed
// sequences become U+FFFD. Never fails.
std::string decode_text(std::optional<std::string_view> content_type, std::string_view body);

// Decodes body in the named WHATWG encoding (no byte-order mark handling).
std::string decode_as(std::string_view encoding, std::string_view body);

// True when ICU has a converter for the encoding (every encoding of the table has one,
// but "replacement" and "x-user-defined", which need none).
bool has_decoder(std::string_view encoding);

}  // namespace platform::http
