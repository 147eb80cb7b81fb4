#include "platform/escape.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace platform {

namespace {

// The forms of escaping; a case applies to the forms it names.
enum Form : unsigned {
  kSingle = 1,    // '...'
  kDouble = 2,    // "..."
  kTemplate = 4,  // `...`
  kHtml = 8,      // HTML text or attribute
  kLiteral = 16,  // js_string_literal: beside this table, non-printables as \uXXXX
};

struct Case {
  std::string_view text;
  std::string_view replacement;
  unsigned forms;
};

// Every case of every form, in one place. The first case that matches wins.
constexpr Case kCases[] = {
    {"\\", "\\\\", kSingle | kDouble | kTemplate | kLiteral},
    {"'", "\\'", kSingle | kLiteral},
    {"\"", "\\\"", kDouble | kLiteral},
    {"`", "\\`", kTemplate},
    {"${", "\\${", kTemplate},
    {"\n", "\\n", kSingle | kDouble},
    {"\r", "\\r", kSingle | kDouble | kTemplate},
    {"\xE2\x80\xA8", "\\u2028", kSingle | kDouble},  // U+2028 ends a line in older scripts
    {"\xE2\x80\xA9", "\\u2029", kSingle | kDouble},  // U+2029 likewise
    {"&", "&amp;", kHtml},
    {"<", "&lt;", kHtml},
    {">", "&gt;", kHtml},
    {"\"", "&quot;", kHtml},
    {"'", "&#39;", kHtml},
};

// The first bytes of the cases: any other byte is copied without a look at the table.
constexpr std::array<bool, 256> kFirstBytes = [] {
  std::array<bool, 256> first{};
  for (const Case& c : kCases) first[static_cast<unsigned char>(c.text.front())] = true;
  return first;
}();

const Case* case_at(std::string_view rest, unsigned form) {
  if (!kFirstBytes[static_cast<unsigned char>(rest.front())]) return nullptr;
  for (const Case& c : kCases)
    if ((c.forms & form) && rest.starts_with(c.text)) return &c;
  return nullptr;
}

// One character of a js_string_literal that no case covers: returns its length.
std::size_t append_literal_char(std::string& out, std::string_view rest) {
  const char* p = rest.data();
  const char* end = p + rest.size();
  const char* next = g_utf8_find_next_char(p, end);
  if (!next) next = end;
  const gunichar c = g_utf8_get_char_validated(p, next - p);
  const auto length = static_cast<std::size_t>(next - p);
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    out += "\\uFFFD";
    return length;
  }
  if (g_unichar_isprint(c) && c != 0x2028 && c != 0x2029) {
    out.append(p, length);
    return length;
  }
  char buf[16];
  if (c > 0xFFFF) {  // a surrogate pair, so the script reads the same character back
    const gunichar v = c - 0x10000;
    std::snprintf(buf, sizeof buf, "\\u%04X\\u%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
  } else {
    std::snprintf(buf, sizeof buf, "\\u%04X", c);
  }
  out += buf;
  return length;
}

std::string escape(std::string_view text, Form form) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::string_view rest = text.substr(i);
    if (const Case* c = case_at(rest, form)) {
      out += c->replacement;
      i += c->text.size();
    } else if (form == kLiteral) {
      i += append_literal_char(out, rest);
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::string escape_single_quoted(std::string_view text) { return escape(text, kSingle); }

std::string escape_double_quoted(std::string_view text) { return escape(text, kDouble); }

std::string escape_template(std::string_view text) { return escape(text, kTemplate); }

std::string escape_html(std::string_view text) { return escape(text, kHtml); }

std::string js_string_literal(std::string_view text) { return "\"" + escape(text, kLiteral) + "\""; }

std::string json_string_literal(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
