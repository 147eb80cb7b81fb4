/*
 * Checks how a response's Content-Type picks a text encoding and how bodies are decoded to UTF-8.
 * Labels match regardless of case and through aliases, and unknown or unusable labels fall back to
 * utf-8. A byte-order mark overrides the header. The last test ties the label table to the
 * decoders, so every encoding a label can name is decodable.
 */
#include <gtest/gtest.h>

#include "platform/http/charset.hpp"
#include "platform/http/charset_table.hpp"

namespace {

using platform::http::decode_text;
using platform::http::encoding_for_content_type;

TEST(Charset, ContentTypeNamesTheEncodingByItsWhatwgLabel) {
  struct Case {
    std::optional<std::string_view> content_type;
    std::string_view encoding;
  } cases[] = {
      {std::nullopt, "utf-8"},
      {"text/plain", "utf-8"},
      {"text/plain; charset=utf-16le", "utf-16le"},
      {"text/plain; charset=UTF-16", "utf-16le"},
      {"text/html;charset=\"Latin1\"", "windows-1252"},
      {"application/json; CHARSET=sjis", "shift_jis"},
      {"text/plain; charset=iso-2022-kr", "replacement"},
      {"text/plain; charset=no-such-charset", "utf-8"},
      {"text/plain; charset=latin1\xC3\xA9", "utf-8"},  // not visible ASCII
      {"not a media type; charset=latin1", "utf-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_for_content_type(c.content_type), c.encoding) << (c.content_type ? *c.content_type : "none");
  }
}

TEST(Charset, DecodesByHeaderOrByteOrderMarkWithReplacementCharacters) {
  const std::string utf16le_hi("h\0\xE9\0", 4);  // "hé"
  struct Case {
    const char* what;
    std::optional<std::string_view> content_type;
    std::string body;
    std::string text;
  } cases[] = {
      {"utf-16le by header", "text/plain; charset=utf-16le", utf16le_hi, "h\xC3\xA9"},
      {"same bytes as utf-8", std::nullopt, utf16le_hi, std::string("h\0\xEF\xBF\xBD\0", 6)},
      {"utf-16le mark wins", "text/plain; charset=latin1", "\xFF\xFE" + utf16le_hi, "h\xC3\xA9"},
      {"utf-16be mark", std::nullopt, std::string("\xFE\xFF\0h", 4), "h"},
      {"utf-8 mark removed", "text/plain; charset=utf-16le", "\xEF\xBB\xBFok", "ok"},
      {"latin1 label", "text/plain; charset=latin1", "caf\xE9", "caf\xC3\xA9"},
      {"windows-1252 euro", "text/plain; charset=windows-1252", "\x80", "\xE2\x82\xAC"},
      {"malformed utf-8", std::nullopt, "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"truncated sequence is one U+FFFD", std::nullopt, "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"iso-8859-16 through iconv", "text/plain; charset=iso-8859-16", "\xA4", "\xE2\x82\xAC"},
      {"shift_jis", "text/plain; charset=shift_jis", "\x82\xA0", "\xE3\x81\x82"},
      {"unpaired surrogate", "text/plain; charset=utf-16le", std::string("\x00\xD8" "a\0", 4), "\xEF\xBF\xBD" "a"},
      {"replacement encoding", "text/plain; charset=iso-2022-kr", "anything", "\xEF\xBF\xBD"},
      {"x-user-defined", "text/plain; charset=x-user-defined", "a\x80", "a\xEF\x9E\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.content_type, c.body), c.text) << c.what;
}

TEST(Charset, EveryEncodingOfTheLabelTableHasADecoder) {
  // Both tables are walked. Each converter's encoding must have a decoder, and each label must
  // resolve back to the encoding listed beside it, so no label can name an undecodable encoding.
  for (const auto& e : platform::http::detail::kEncodingConverters) {
    EXPECT_TRUE(platform::http::has_decoder(e.encoding)) << e.encoding;
  }
  for (const auto& l : platform::http::detail::kEncodingLabels) {
    EXPECT_EQ(platform::http::encoding_for_label(l.label), l.encoding);
  }
}

}  // namespace
