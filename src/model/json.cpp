#include "model/json.hpp"

#include <cstdio>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace model::json {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain = 0;  // start of the run of characters taken as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && u >= 0x20 && u != 0x7f) continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", u);
        out += buf;
      }
    }
  }
  out.append(text, plain);
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

namespace detail {

bool Frame::key(Reader& r, std::string&) { return r.fail("unexpected member name"); }

bool SkipFrame::value(Reader& r, const Event& e) { return skip(r, e); }

bool accept_value(Reader& r, nlohmann::json& out, const Event& e) {
  switch (e.kind) {
    case Event::Null: out = nullptr; return true;
    case Event::Bool: out = e.b; return true;
    case Event::Int: out = e.i; return true;
    case Event::Uint: out = e.u; return true;
    case Event::Float: out = e.d; return true;
    case Event::String: out = std::move(*e.s); return true;
    case Event::Object: out = nlohmann::json::object(); break;
    case Event::Array: out = nlohmann::json::array(); break;
  }
  r.push(std::make_unique<ValueFrame>(out));
  return true;
}

bool ValueFrame::value(Reader& r, const Event& e) {
  // A child is complete before its next sibling is added, so the reference a
  // nested frame holds never moves.
  if (out_.is_object()) return accept_value(r, out_[key_], e);
  out_.push_back(nullptr);
  return accept_value(r, out_.back(), e);
}

namespace {
CapturedToken& add_token(Captured& out, CapturedToken::Kind kind) {
  CapturedToken& t = out.tokens.emplace_back();
  t.kind = kind;
  return t;
}
}  // namespace

bool CaptureFrame::key(Reader&, std::string& name) {
  add_token(out_, CapturedToken::Key).s = name;
  return true;
}

bool CaptureFrame::value(Reader& r, const Event& e) { return accept_captured(r, out_, e); }

bool CaptureFrame::end(Reader&) {
  add_token(out_, object_ ? CapturedToken::EndObject : CapturedToken::EndArray);
  return true;
}

bool accept_captured(Reader& r, Captured& out, const Event& e) {
  using T = CapturedToken;
  switch (e.kind) {
    case Event::Null: add_token(out, T::Null); return true;
    case Event::Bool: add_token(out, T::Bool).b = e.b; return true;
    case Event::Int: add_token(out, T::Int).i = e.i; return true;
    case Event::Uint: add_token(out, T::Uint).u = e.u; return true;
    case Event::Float: add_token(out, T::Float).d = e.d; return true;
    case Event::String: add_token(out, T::String).s = *e.s; return true;
    case Event::Object: add_token(out, T::Object); break;
    case Event::Array: add_token(out, T::Array); break;
  }
  r.push(std::make_unique<CaptureFrame>(out, e.kind == Event::Object));
  return true;
}

bool replay(const Captured& captured, Reader& reader) {
  using T = CapturedToken;
  if (captured.tokens.empty()) return reader.fail("no value");
  for (const T& t : captured.tokens) {
    std::string text;  // the reader may take its string arguments over
    bool ok = true;
    switch (t.kind) {
      case T::Null: ok = reader.null(); break;
      case T::Bool: ok = reader.boolean(t.b); break;
      case T::Int: ok = reader.number_integer(t.i); break;
      case T::Uint: ok = reader.number_unsigned(t.u); break;
      case T::Float: ok = reader.number_float(t.d, text); break;
      case T::String: text = t.s; ok = reader.string(text); break;
      case T::Key: text = t.s; ok = reader.key(text); break;
      case T::Object: ok = reader.start_object(0); break;
      case T::Array: ok = reader.start_array(0); break;
      case T::EndObject: ok = reader.end_object(); break;
      case T::EndArray: ok = reader.end_array(); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool skip(Reader& r, const Event& e) {
  if (e.kind == Event::Object || e.kind == Event::Array) r.push(std::make_unique<SkipFrame>());
  return true;
}

Reader::Reader(std::unique_ptr<Frame> root) { frames_.push_back(std::move(root)); }

bool Reader::fail(std::string message) {
  error_ = std::move(message);
  return false;
}

// The kind of value only: what was read may be a secret.
static std::string_view describe_event(const Event& e) {
  switch (e.kind) {
    case Event::Null: return "null";
    case Event::Bool: return "boolean";
    case Event::Int:
    case Event::Uint: return "integer";
    case Event::Float: return "floating point";
    case Event::String: return "string";
    case Event::Object: return "map";
    case Event::Array: return "sequence";
  }
  return "value";
}

bool Reader::invalid_type(const Event& e, std::string_view expected) {
  return fail("invalid type: " + std::string(describe_event(e)) + ", expected " + std::string(expected));
}

bool Reader::invalid_value(const Event& e, std::string_view expected) {
  return fail("invalid value: " + std::string(describe_event(e)) + ", expected " + std::string(expected));
}

bool Reader::value(const Event& e) { return frames_.back()->value(*this, e); }

bool Reader::close() {
  if (!frames_.back()->end(*this)) return false;
  frames_.pop_back();
  return true;
}

bool Reader::null() { return value({Event::Null}); }
bool Reader::boolean(bool v) { return value({.kind = Event::Bool, .b = v}); }
bool Reader::number_integer(std::int64_t v) { return value({.kind = Event::Int, .i = v}); }
bool Reader::number_unsigned(std::uint64_t v) { return value({.kind = Event::Uint, .u = v}); }
bool Reader::number_float(double v, const std::string&) { return value({.kind = Event::Float, .d = v}); }
bool Reader::string(std::string& v) { return value({.kind = Event::String, .s = &v}); }
bool Reader::binary(nlohmann::json::binary_t&) { return fail("invalid type: binary data"); }
bool Reader::open(const Event& e) {
  // The root frame holds no container; every other frame holds one.
  if (frames_.size() > kMaxDepth) return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
  return value(e);
}

bool Reader::start_object(std::size_t) { return open({Event::Object}); }
bool Reader::key(std::string& name) { return frames_.back()->key(*this, name); }
bool Reader::end_object() { return close(); }
bool Reader::start_array(std::size_t) { return open({Event::Array}); }
bool Reader::end_array() { return close(); }

namespace {

// What the parser says it expected: one of its fixed token names.
bool is_token_name(std::string_view name) {
  static constexpr std::string_view names[] = {
      "<uninitialized>", "true literal", "false literal", "null literal", "string literal",
      "number literal",  "'['",          "'{'",           "']'",          "'}'",
      "':'",             "','",          "<parse error>", "end of input", "'[', '{', or a literal",
      "unknown token"};
  for (auto n : names)
    if (n == name) return true;
  return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kByteOrderMarkError =
    "parse error at line 1, column 1: syntax error while parsing value - a byte-order mark is not allowed";

}  // namespace

bool Reader::parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
  // Drop the library's "[json.exception.parse_error.101] " prefix.
  std::string_view what = ex.what();
  if (auto pos = what.find("] "); !what.empty() && what.front() == '[' && pos != std::string_view::npos)
    what.remove_prefix(pos + 2);
  // "; last read: '<the text>'" quotes the input: keep only the position, the
  // reason and what was expected.
  auto last_read = what.find("; last read: ");
  if (last_read == std::string_view::npos) return fail(std::string(what));
  std::string message(what.substr(0, last_read));
  if (auto expected = what.rfind("; expected "); expected != std::string_view::npos && expected > last_read &&
                                                 is_token_name(what.substr(expected + 11)))
    message += what.substr(expected);
  return fail(std::move(message));
}

bool parse(std::string_view text, Reader& reader) {
  // The library would skip a byte-order mark; the reading rules do not.
  if (text.starts_with(kByteOrderMark)) return reader.fail(std::string(kByteOrderMarkError));
  return nlohmann::json::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json,
                                   /*strict=*/true);
}

namespace {

// Walks a text given in pieces as one run of characters. It is only ever
// compared with the end, which is where the next piece is fetched: the
// lexer's per-character step stays a pointer test.
class PieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  PieceIterator() = default;  // the end
  explicit PieceIterator(const Pieces* next) : next_(next) {}

  const char& operator*() const { return *cur_; }
  PieceIterator& operator++() {
    ++cur_;
    return *this;
  }
  PieceIterator operator++(int) {
    PieceIterator before = *this;
    ++cur_;
    return before;
  }
  bool operator==(const PieceIterator&) const { return cur_ == lim_ && !refill(); }

 private:
  // Kept out of line so that the lexer's character step stays small enough
  // to be inlined.
  [[gnu::noinline, gnu::cold]] bool refill() const {
    if (next_ == nullptr) return false;
    std::string_view piece = (*next_)();
    if (piece.empty()) {
      next_ = nullptr;
      return false;
    }
    cur_ = piece.data();
    lim_ = piece.data() + piece.size();
    return true;
  }

  mutable const char* cur_ = nullptr;
  mutable const char* lim_ = nullptr;
  mutable const Pieces* next_ = nullptr;
};

}  // namespace

bool parse(const Pieces& text, Reader& reader) {
  // The first bytes are looked at before the parser sees them (it would skip
  // a byte-order mark); short first pieces are joined for that.
  std::string head;
  std::string_view first = text();
  while (!first.empty() && head.size() + first.size() < kByteOrderMark.size()) {
    head.append(first);
    first = text();
  }
  const bool ended = first.empty();  // text() is not asked again after its end
  if (!head.empty()) {
    head.append(first);
    first = head;
  }
  if (first.starts_with(kByteOrderMark)) return reader.fail(std::string(kByteOrderMarkError));
  bool first_given = false;
  const Pieces rest = [&]() -> std::string_view {
    if (!first_given) {
      first_given = true;
      return first;
    }
    return ended ? std::string_view() : text();
  };
  return nlohmann::json::sax_parse(PieceIterator(&rest), PieceIterator(), &reader,
                                   nlohmann::json::input_format_t::json, /*strict=*/true);
}

namespace {

// The reader's own pass over a text: it drives the Reader with exactly the
// events the library's parser gives for the texts it takes on, and is unsure
// of everything else (any syntax error, fractions and exponents, integers
// beyond 64 bits, surrogate escapes), which the library then reads again from
// the start, so that its verdict and its error texts stand. The library's
// lexer copies every character twice on its way into a string; here runs of
// plain characters are found 16 at a time and appended whole.
class FastParser {
 public:
  FastParser(std::string_view text, const Pieces* next, std::string* kept)
      : cur_(text.data()), lim_(text.data() + text.size()), next_(next), kept_(kept) {}

  Fast run(Reader& r);
  bool ended() const { return next_ == nullptr; }

 private:
  static constexpr int kEnd = -1;

  bool refill() {
    if (next_ == nullptr) return false;
    std::string_view piece = (*next_)();
    if (piece.empty()) {
      next_ = nullptr;
      return false;
    }
    if (kept_) kept_->append(piece);
    cur_ = piece.data();
    lim_ = piece.data() + piece.size();
    return true;
  }
  bool available() { return cur_ != lim_ || refill(); }
  int peek() { return available() ? static_cast<unsigned char>(*cur_) : kEnd; }
  int get() { return available() ? static_cast<unsigned char>(*cur_++) : kEnd; }
  int skip_space() {
    for (;;) {
      while (cur_ != lim_) {
        const char c = *cur_;
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++cur_;
      }
      if (!refill()) return kEnd;
    }
  }
  bool literal(std::string_view rest) {
    for (char c : rest)
      if (get() != static_cast<unsigned char>(c)) return false;
    return true;
  }
  bool string();
  bool escape();
  bool multibyte(unsigned char lead);
  enum class Number { Int, Uint, Unsure };
  Number number(std::int64_t& i, std::uint64_t& u);

  const char* cur_;
  const char* lim_;
  const Pieces* next_;
  std::string* kept_;
  std::string text_;  // the string last read
};

// Reads the rest of a string whose opening quote was taken into text_.
bool FastParser::string() {
  text_.clear();
  for (;;) {
    const char* start = cur_;
    const char* p = cur_;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    while (lim_ - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed: bytes of 0x80 and above count as below a space, so one test
      // finds control characters and the start of every multi-byte sequence.
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_cmplt_epi8(v, space));
      if (const int mask = _mm_movemask_epi8(special)) {
        p += __builtin_ctz(static_cast<unsigned>(mask));
        goto found;
      }
      p += 16;
    }
#endif
    while (p != lim_) {
      const auto u = static_cast<unsigned char>(*p);
      if (u == '"' || u == '\\' || u < 0x20 || u >= 0x80) break;
      ++p;
    }
#if defined(__SSE2__)
  found:
#endif
    text_.append(start, p);
    cur_ = p;
    if (p == lim_) {
      if (!refill()) return false;
      continue;
    }
    const auto u = static_cast<unsigned char>(*cur_++);
    if (u == '"') return true;
    if (u == '\\') {
      if (!escape()) return false;
    } else if (u >= 0x80) {
      if (!multibyte(u)) return false;
    } else {
      return false;  // a control character
    }
  }
}

bool FastParser::escape() {
  switch (get()) {
    case '"': text_ += '"'; return true;
    case '\\': text_ += '\\'; return true;
    case '/': text_ += '/'; return true;
    case 'b': text_ += '\b'; return true;
    case 'f': text_ += '\f'; return true;
    case 'n': text_ += '\n'; return true;
    case 'r': text_ += '\r'; return true;
    case 't': text_ += '\t'; return true;
    case 'u': break;
    default: return false;
  }
  unsigned code = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = get();
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    code = code * 16 + digit;
  }
  if (code >= 0xD800 && code <= 0xDFFF) return false;  // surrogates: left to the library
  if (code < 0x80) {
    text_ += static_cast<char>(code);
  } else if (code < 0x800) {
    text_ += static_cast<char>(0xC0 | (code >> 6));
    text_ += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text_ += static_cast<char>(0xE0 | (code >> 12));
    text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text_ += static_cast<char>(0x80 | (code & 0x3F));
  }
  return true;
}

// A well-formed UTF-8 sequence after its lead byte, as the library takes them
// (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool FastParser::multibyte(unsigned char lead) {
  int follow;
  int low = 0x80, high = 0xBF;  // the range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) follow = 1;
  else if (lead == 0xE0) follow = 2, low = 0xA0;
  else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) follow = 2;
  else if (lead == 0xED) follow = 2, high = 0x9F;
  else if (lead == 0xF0) follow = 3, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) follow = 3;
  else if (lead == 0xF4) follow = 3, high = 0x8F;
  else return false;
  text_ += static_cast<char>(lead);
  for (int i = 0; i < follow; ++i) {
    const int c = get();
    if (c < low || c > high) return false;
    text_ += static_cast<char>(c);
    low = 0x80, high = 0xBF;
  }
  return true;
}

// An integer as the library reads it: negative ones as signed, the others as
// unsigned, both within 64 bits.
FastParser::Number FastParser::number(std::int64_t& i, std::uint64_t& u) {
  const bool negative = peek() == '-';
  if (negative) ++cur_;
  int c = get();
  if (c < '0' || c > '9') return Number::Unsure;
  std::uint64_t value = static_cast<unsigned>(c - '0');
  if (c != '0') {
    while ((c = peek()) >= '0' && c <= '9') {
      const auto digit = static_cast<unsigned>(c - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return Number::Unsure;
      value = value * 10 + digit;
      ++cur_;
    }
  }
  c = peek();
  if (c == '.' || c == 'e' || c == 'E') return Number::Unsure;
  if (!negative) {
    u = value;
    return Number::Uint;
  }
  constexpr auto kMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  if (value > kMagnitude) return Number::Unsure;
  i = value == kMagnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
  return Number::Int;
}

Fast FastParser::run(Reader& r) {
  constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::vector<bool> open;  // the containers around the value: true for an object
  int c = skip_space();
  for (;;) {
    // A value starts at c.
    switch (c) {
      case '{':
        ++cur_;
        if (!r.start_object(kUnknown)) return Fast::Refused;
        if (skip_space() == '}') {
          ++cur_;
          if (!r.end_object()) return Fast::Refused;
          break;
        }
        open.push_back(true);
        goto member;
      case '[':
        ++cur_;
        if (!r.start_array(kUnknown)) return Fast::Refused;
        if ((c = skip_space()) == ']') {
          ++cur_;
          if (!r.end_array()) return Fast::Refused;
          break;
        }
        open.push_back(false);
        continue;
      case '"':
        ++cur_;
        if (!string()) return Fast::Unsure;
        if (!r.string(text_)) return Fast::Refused;
        break;
      case 't':
        ++cur_;
        if (!literal("rue")) return Fast::Unsure;
        if (!r.boolean(true)) return Fast::Refused;
        break;
      case 'f':
        ++cur_;
        if (!literal("alse")) return Fast::Unsure;
        if (!r.boolean(false)) return Fast::Refused;
        break;
      case 'n':
        ++cur_;
        if (!literal("ull")) return Fast::Unsure;
        if (!r.null()) return Fast::Refused;
        break;
      default: {
        if (c != '-' && (c < '0' || c > '9')) return Fast::Unsure;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        switch (number(i, u)) {
          case Number::Int:
            if (!r.number_integer(i)) return Fast::Refused;
            break;
          case Number::Uint:
            if (!r.number_unsigned(u)) return Fast::Refused;
            break;
          case Number::Unsure: return Fast::Unsure;
        }
      }
    }
    // After a value: the next member or element, or the end of containers.
    for (;;) {
      c = skip_space();
      if (open.empty()) return c == kEnd ? Fast::Read : Fast::Unsure;
      if (c == ',') {
        ++cur_;
        break;
      }
      if (c != (open.back() ? '}' : ']')) return Fast::Unsure;
      ++cur_;
      if (!(open.back() ? r.end_object() : r.end_array())) return Fast::Refused;
      open.pop_back();
    }
    if (!open.back()) {
      c = skip_space();
      continue;
    }
  member:
    if (skip_space() != '"') return Fast::Unsure;
    ++cur_;
    if (!string()) return Fast::Unsure;
    if (!r.key(text_)) return Fast::Refused;
    if (skip_space() != ':') return Fast::Unsure;
    ++cur_;
    c = skip_space();
  }
}

}  // namespace

Fast parse_fast(std::string_view text, Reader& reader) { return FastParser(text, nullptr, nullptr).run(reader); }

Fast parse_fast(const Pieces& text, Reader& reader, std::string* kept, bool& ended) {
  FastParser parser({}, &text, kept);
  const Fast verdict = parser.run(reader);
  ended = parser.ended();
  return verdict;
}

Pieces kept_then_rest(const std::string& kept, const Pieces& rest, bool ended) {
  return [&kept, &rest, ended, given = false]() mutable -> std::string_view {
    if (!given) {
      given = true;
      if (!kept.empty()) return kept;
    }
    return ended ? std::string_view() : rest();
  };
}

}  // namespace detail

nlohmann::json Captured::value() const {
  nlohmann::json out;
  detail::Reader reader(std::make_unique<detail::RootFrame<nlohmann::json>>(out));
  if (!detail::replay(*this, reader)) return nullptr;
  return out;
}

namespace detail {

platform::Expected<std::string> dump(const nlohmann::ordered_json& value, int indent) {
  try {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& ex) {
    return platform::Error{ex.what()};
  }
}

namespace {

// Collects the serializer's small writes into pieces of 64 KiB for the sink.
class SinkAdapter final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit SinkAdapter(const Sink& sink) : sink_(sink) { buffer_.reserve(kPiece); }
  void write_character(char c) override {
    buffer_ += c;
    if (buffer_.size() >= kPiece) flush();
  }
  void write_characters(const char* s, std::size_t length) override {
    buffer_.append(s, length);
    if (buffer_.size() >= kPiece) flush();
  }
  void flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;
  const Sink& sink_;
  std::string buffer_;
};

}  // namespace

struct PrettyOut::Impl {
  std::shared_ptr<SinkAdapter> adapter;
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer;
  explicit Impl(const Sink& sink)
      : adapter(std::make_shared<SinkAdapter>(sink)),
        serializer(adapter, ' ', nlohmann::ordered_json::error_handler_t::strict) {}
};

PrettyOut::PrettyOut(const Sink& sink) : impl_(std::make_unique<Impl>(sink)) {}
PrettyOut::~PrettyOut() = default;

void PrettyOut::text(std::string_view raw) { impl_->adapter->write_characters(raw.data(), raw.size()); }

void PrettyOut::indent(unsigned depth) {
  static constexpr std::string_view kSpaces = "                                ";
  for (std::size_t n = 2 * std::size_t{depth}; n > 0;) {
    const std::size_t step = std::min(n, kSpaces.size());
    text(kSpaces.substr(0, step));
    n -= step;
  }
}

void PrettyOut::value(const nlohmann::ordered_json& v, unsigned depth) {
  impl_->serializer.dump(v, /*pretty_print=*/true, /*ensure_ascii=*/false, 2, 2 * depth);
}

void PrettyOut::flush() { impl_->adapter->flush(); }

void append_float(std::string& out, double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc{}) {
    out += "NaN";
    return;
  }
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

}  // namespace detail
}  // namespace model::json
