/*
 * Turns encoding labels into encoding names and decodes text bodies to UTF-8. Labels and encodings
 * are looked up by binary search in two sorted tables, and an encoding's converter name selects
 * ICU, glibc iconv (names prefixed "iconv:") or one of two built-in decoders. decode_text lets a
 * byte order mark override the Content-Type charset; anything unknown falls back to UTF-8, and bad
 * input becomes U+FFFD rather than an error.
 */
#include "platform/http/charset.hpp"

#include <libsoup/soup.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/charset_table.hpp"

namespace platform::http {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

std::string_view trim_ascii_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view icu_name(std::string_view encoding) {
  const auto& table = detail::kEncodingConverters;
  // The converter table must stay sorted by encoding for lower_bound; an absent encoding yields an
  // empty name.
  auto it = std::lower_bound(table.begin(), table.end(), encoding,
                             [](const detail::EncodingConverter& e, std::string_view n) { return e.encoding < n; });
  return it != table.end() && it->encoding == encoding ? it->icu : std::string_view();
}

// Every malformed or unmappable sequence becomes one U+FFFD.
void substitute_fffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                     UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  *err = U_ZERO_ERROR;
  const UChar fffd = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(std::string_view name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter conv(ucnv_open(std::string(name).c_str(), &err));
  // Any failure yields nullptr, which callers read as no decoder.
  if (U_FAILURE(err)) return nullptr;
  ucnv_setToUCallBack(conv.get(), substitute_fffd, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) return nullptr;
  return conv;
}

std::string utf16_to_utf8(const std::vector<UChar>& units) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  // The first pass only measures: with no buffer ICU reports the needed length and an overflow
  // error, which is reset before the real conversion.
  u_strToUTF8WithSub(nullptr, 0, &len, units.data(), static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &err);
  std::string out(static_cast<std::size_t>(len), '\0');
  err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), len, &len, units.data(), static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &err);
  return out;
}

std::string decode_with_icu(std::string_view converter, std::string_view body) {
  Converter conv = open_converter(converter);
  // An encoding ICU cannot open is decoded as UTF-8 instead.
  if (!conv) conv = open_converter("UTF-8");
  // No input byte yields more than two UTF-16 units.
  std::vector<UChar> units(body.size() * 2 + 1);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()), body.data(),
                            static_cast<int32_t>(body.size()), &err);
  // If conversion still fails, the whole body becomes a single U+FFFD.
  if (U_FAILURE(err)) return std::string(kReplacementUtf8);
  units.resize(static_cast<std::size_t>(n));
  return utf16_to_utf8(units);
}

// glibc iconv to UTF-8; every byte it cannot take becomes U+FFFD.
std::string decode_with_iconv(std::string_view name, std::string_view body) {
  iconv_t cd = iconv_open("UTF-8", std::string(name).c_str());
  // Without an iconv converter the body is decoded as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return decode_with_icu("UTF-8", body);
  std::string out;
  // Four output bytes per input byte plus slack; if the buffer still fills, E2BIG sends the loop
  // round again after the output so far is kept.
  std::string buffer(4 * body.size() + 16, '\0');
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer.data(), buffer.size() - dst_left);
    // Any other error, an invalid or a truncated sequence, skips exactly one input byte and writes
    // one U+FFFD, so a two-byte fragment left at the end gives two replacements.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += kReplacementUtf8;
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

// x-user-defined: ASCII as is, every other byte to U+F780 + (byte - 0x80).
std::string decode_user_defined(std::string_view body) {
  std::vector<UChar> units;
  units.reserve(body.size());
  // For example 0x80 maps to U+F780 and 0xFF to U+F7FF, each three bytes in UTF-8.
  for (unsigned char b : body) units.push_back(b < 0x80 ? b : static_cast<UChar>(0xF780 + (b - 0x80)));
  return utf16_to_utf8(units);
}

}  // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
  std::string key(trim_ascii_space(label));
  // Labels match case-insensitively after trimming ASCII whitespace, so the table keys must be
  // lowercase and sorted.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto& table = detail::kEncodingLabels;
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const detail::EncodingLabel& e, const std::string& k) { return e.label < k; });
  if (it == table.end() || it->label != key) return std::nullopt;
  return it->encoding;
}

std::string_view encoding_for_content_type(std::optional<std::string_view> content_type) {
  constexpr std::string_view fallback = "utf-8";
  if (!content_type) return fallback;
  // Only tab and printable ASCII are allowed; any other byte gives UTF-8 without parsing.
  bool visible = std::all_of(content_type->begin(), content_type->end(),
                             [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
  if (!visible) return fallback;

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(*content_type).c_str());
  GHashTable* params = nullptr;
  std::string_view result = fallback;
  // libsoup parses the header; a missing charset or one with an unknown label leaves UTF-8, so
  // "text/plain" alone gives utf-8.
  if (soup_message_headers_get_content_type(headers, &params) && params) {
    auto* charset = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
    if (charset) {
      if (auto enc = encoding_for_label(charset)) result = *enc;
    }
  }
  if (params) g_hash_table_destroy(params);
  soup_message_headers_unref(headers);
  return result;
}

std::string decode_as(std::string_view encoding, std::string_view body) {
  // A non-empty body under replacement decodes to exactly one U+FFFD.
  if (encoding == "replacement") return body.empty() ? std::string() : std::string(kReplacementUtf8);
  if (encoding == "x-user-defined") return decode_user_defined(body);
  std::string_view conv = icu_name(encoding);
  if (conv.starts_with("iconv:")) return decode_with_iconv(conv.substr(6), body);
  // An encoding with no converter entry is decoded as UTF-8.
  return decode_with_icu(conv.empty() ? "UTF-8" : conv, body);
}

std::string decode_text(std::optional<std::string_view> content_type, std::string_view body) {
  struct Bom {
    std::string_view bytes;
    std::string_view encoding;
  };
  static constexpr Bom boms[] = {
      {"\xEF\xBB\xBF", "utf-8"}, {"\xFF\xFE", "utf-16le"}, {"\xFE\xFF", "utf-16be"}};
  // A byte order mark wins over the header and is stripped before decoding.
  for (const auto& bom : boms) {
    if (body.starts_with(bom.bytes)) return decode_as(bom.encoding, body.substr(bom.bytes.size()));
  }
  return decode_as(encoding_for_content_type(content_type), body);
}

bool has_decoder(std::string_view encoding) {
  // Follows decode_as: true only when the path decode_as would take can actually open its
  // converter.
  if (encoding == "replacement" || encoding == "x-user-defined") return true;
  std::string_view conv = icu_name(encoding);
  if (conv.starts_with("iconv:")) {
    iconv_t cd = iconv_open("UTF-8", std::string(conv.substr(6)).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
  }
  return !conv.empty() && open_converter(conv) != nullptr;
}

}  // namespace platform::http
