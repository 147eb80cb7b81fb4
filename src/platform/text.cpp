#include "platform/text.hpp"

#include <curl/curl.h>
#include <glib.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace platform::text {

bool is_utf8(std::string_view bytes) {
  // Most texts are plain ASCII without a NUL (which GLib refuses), and a byte
  // loop tells that faster.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; }))
    return true;
  return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

std::string valid_utf8(std::string_view bytes) {
  if (is_utf8(bytes)) return std::string(bytes);  // the common case, without a copy by GLib
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string upper_case(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(text);
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::string url_escape(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace platform::text
