#include "lib/util/bridge/mask.hpp"

#include <vector>

namespace lib::util {

namespace {

constexpr std::string_view kKeyMember = "api_key";
constexpr std::string_view kKeyMethod = "save_api_key";
constexpr std::string_view kStructural = "{}[],:\"";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string token that starts at `at` (a quote): after its closing
// quote, or the end of the text when it never closes. A backslash always takes
// the next byte with it, whatever that is.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '"') return i + 1;
  }
  return text.size();
}

// A string token's text with its simple and \u00XX escapes undone; enough to
// recognise a member or method name however it was spelled.
std::string loose_text(std::string_view token) {
  std::string_view body = token.substr(1);
  if (!body.empty() && body.back() == '"') body.remove_suffix(1);
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 >= body.size()) {
      out += body[i];
      continue;
    }
    char e = body[++i];
    if (e == 'u' && i + 4 < body.size()) {
      unsigned value = 0;
      bool hex = true;
      for (std::size_t k = 1; k <= 4 && hex; ++k) {
        char h = body[i + k];
        value <<= 4;
        if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
        else hex = false;
      }
      if (hex && value < 0x80) {
        out += static_cast<char>(value);
        i += 4;
        continue;
      }
    }
    out += e;
  }
  return out;
}

// The end of a literal (number, true, garbage) starting at `at`.
std::size_t literal_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size() && !is_blank(text[i]) && kStructural.find(text[i]) == std::string_view::npos) ++i;
  return i;
}

// The end of the container that opens at `at`, strings skipped; the end of the
// text when it never closes.
std::size_t container_end(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size();) {
    char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

struct Level {
  bool object = false;
  bool expect_key = false;  // objects: the next token names a member
  std::string key;          // objects: the member whose value comes next
  std::size_t index = 0;    // arrays: the element that comes next
  bool key_payload = false;  // inside the payload of a "save_api_key" message
};

// Whether the message names the method "save_api_key" anywhere as a text.
bool names_key_method(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    std::size_t end = string_end(text, i);
    if (loose_text(text.substr(i, end - i)) == kKeyMethod) return true;
    i = end - 1;
  }
  return false;
}

}  // namespace

std::string masked_message(std::string_view text) {
  const bool key_method = names_key_method(text);
  std::string out;
  out.reserve(text.size());
  std::vector<Level> levels;

  // What the value about to be read is: a key's value, a text of the key
  // message's payload, or neither.
  enum class Place { plain, key, payload };
  auto place = [&]() {
    if (levels.empty()) return Place::plain;
    const Level& l = levels.back();
    if (l.object && l.key == kKeyMember) return Place::key;
    if (l.key_payload) return Place::payload;
    if (levels.size() == 1 && key_method) {
      if (l.object && l.key == "payload") return Place::payload;
      if (!l.object && l.index == 1) return Place::payload;
    }
    return Place::plain;
  };

  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (is_blank(c)) {
      out += c;
      ++i;
      continue;
    }
    Level* top = levels.empty() ? nullptr : &levels.back();
    bool naming = top && top->object && top->expect_key;
    switch (c) {
      case ':':
        if (top) top->expect_key = false;
        out += c;
        ++i;
        continue;
      case ',':
        if (top && top->object) {
          top->expect_key = true;
          top->key.clear();
        }
        if (top && !top->object) ++top->index;
        out += c;
        ++i;
        continue;
      case '}':
      case ']':
        if (!levels.empty()) levels.pop_back();
        out += c;
        ++i;
        continue;
      case '{':
      case '[': {
        Place p = naming ? Place::plain : place();
        if (p == Place::key) {
          out += '"';
          out += API_KEY_MASK;
          out += '"';
          i = container_end(text, i);
          continue;
        }
        levels.push_back({.object = c == '{', .expect_key = c == '{', .key = {}, .index = 0,
                          .key_payload = p == Place::payload});
        out += c;
        ++i;
        continue;
      }
      default:
        break;
    }
    // A text or a literal: a member name, or a value.
    std::size_t end = c == '"' ? string_end(text, i) : literal_end(text, i);
    if (end == i) end = i + 1;  // a stray byte
    std::string_view token = text.substr(i, end - i);
    i = end;
    if (naming) {
      top->key = c == '"' ? loose_text(token) : std::string(token);
      top->expect_key = false;
      out += token;
      continue;
    }
    Place p = place();
    bool mask = (p == Place::key && token != "null") || (p == Place::payload && c == '"');
    if (!mask) {
      out += token;
      continue;
    }
    out += '"';
    out += API_KEY_MASK;
    out += '"';
  }
  return out;
}

namespace {

void mask_texts(nlohmann::json& value) {
  if (value.is_string()) {
    value = API_KEY_MASK;
    return;
  }
  if (!value.is_structured()) return;
  for (auto& item : value) mask_texts(item);
}

void mask_key_members(nlohmann::json& value) {
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) {
      if (name == kKeyMember && !member.is_null()) member = API_KEY_MASK;
      else mask_key_members(member);
    }
  } else if (value.is_array()) {
    for (auto& item : value) mask_key_members(item);
  }
}

}  // namespace

nlohmann::json masked_payload(std::string_view method, nlohmann::json payload) {
  if (method == kKeyMethod) mask_texts(payload);
  mask_key_members(payload);
  return payload;
}

}  // namespace lib::util
