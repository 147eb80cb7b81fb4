// JSON and console forms of records, driven by one field table per record.
//
// A record type gets its forms by declaring, in its own namespace, a constexpr
// function `describe` that takes model::json::Tag<Record> and lists the
// record's name and its fields in declaration order:
//
//   namespace lib::util {
//   struct ClassItem {
//     std::string id;
//     std::string title;
//   };
//   struct ClassResp {
//     std::int32_t code = 0;
//     std::optional<std::string> message;   // absent or null reads as none
//     std::vector<ClassItem> items;          // a list of records
//   };
//   constexpr auto describe(model::json::Tag<ClassItem>) {
//     using model::json::field;
//     return model::json::record<ClassItem>("ClassItem", field("id", &ClassItem::id),
//                                           field("title", &ClassItem::title));
//   }
//   constexpr auto describe(model::json::Tag<ClassResp>) {
//     using model::json::field;
//     return model::json::record<ClassResp>("ClassResp", field("code", &ClassResp::code),
//                                           field("message", &ClassResp::message),
//                                           field("items", &ClassResp::items));
//   }
//   }  // namespace lib::util
//
//   auto resp = model::json::read<lib::util::ClassResp>(body);   // strict reader
//   if (!resp) platform::console::err_line(resp.error());
//   platform::console::out_line(model::json::console(*resp));   // ClassResp { code: 0, ... }
//   std::string body = model::json::write_compact(req);   // {"sub_id":"SUB_..."}
//
// Member types: std::string (text), bool (flag), std::int64_t, std::int32_t,
// double, nlohmann::json (any JSON value, null included, read as it stands),
// model::json::Captured (any JSON value, kept to be read as a record later),
// std::optional<T> of any of these, std::vector<T> of records or
// values, std::filesystem::path (console form only), and described records.
// `secret_field` marks a field that the console form leaves out.
// `added_field` marks a field that came after files were first written: a
// text without it reads it as its empty value, the files and the console
// leave it out while it is empty (so the files of older records keep their
// bytes), and the array form, which predates it, does not carry it. Such
// fields come after all others.
//
// Reading rules: the text is one object (members by name, in any order,
// unknown members skipped, every field required but the optional and added
// ones, a repeated field an error) or one array of exactly as many values as
// the record has fields other than added ones, in declaration order; values
// must have exactly the field's JSON type (null only for optional fields,
// integers within the member's range, no fractions or exponents for integers);
// only white space may follow; a leading byte-order mark is refused; objects
// and arrays nest at most kMaxDepth deep (every JSON text the program reads
// comes through here, so no deeper value is ever built, walked or written).
// Errors name the record as "struct X" or "struct X with N elements", give the
// parser's position and reason, and never quote the text that was read (it
// may hold a secret).
#pragma once

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/expected.hpp"

namespace model::json {

template <class R>
struct Tag {};

// The deepest nesting of objects and arrays a text may have; real feedback
// stays within a handful of levels.
inline constexpr std::size_t kMaxDepth = 128;

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool secret = false;
  bool added = false;  // see added_field
};

template <class R, class... M>
struct Record {
  std::string_view name;
  std::tuple<Field<R, M>...> fields;
  static constexpr std::size_t size = sizeof...(M);
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member) {
  return {name, member, false, false};
}

// A field kept in the files but never printed on the console.
template <class R, class M>
constexpr Field<R, M> secret_field(std::string_view name, M R::*member) {
  return {name, member, true, false};
}

// A field newer than the record's first files: it may be missing (read as
// M{}), is written and printed only when it is not M{}, and is not part of
// the array form. Added fields come last.
template <class R, class M>
constexpr Field<R, M> added_field(std::string_view name, M R::*member) {
  return {name, member, false, true};
}

template <class R, class... M>
constexpr Record<R, M...> record(std::string_view name, Field<R, M>... fields) {
  return {name, std::tuple<Field<R, M>...>{fields...}};
}

template <class R>
concept Described = requires { describe(Tag<R>{}); };

template <Described R>
inline constexpr auto description = describe(Tag<R>{});

// Text in double quotes with backslash escapes, as console lines show texts.
std::string quote(std::string_view text);
// The same, appended to out.
void append_quoted(std::string& out, std::string_view text);

namespace detail {

// One parser event of a captured value.
struct CapturedToken {
  enum Kind { Null, Bool, Int, Uint, Float, String, Key, Object, Array, EndObject, EndArray } kind = Null;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string s;  // String and Key
  bool operator==(const CapturedToken&) const = default;
};

}  // namespace detail

// One JSON value kept as the parser's events, so that it can be read as a
// record afterwards without parsing its text again. Unlike nlohmann::json it
// keeps a repeated member, which the strict reader then still refuses.
//
//   auto incoming = model::json::read<Incoming>(text);     // payload: Captured
//   auto email = incoming->payload.read<EmailPayload>();
struct Captured {
  std::vector<detail::CapturedToken> tokens;

  template <class T>
  platform::Expected<T> read() const;
  // As a dynamic value (a repeated member: the last one stands).
  nlohmann::json value() const;
  bool operator==(const Captured&) const = default;
};

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

// Calls fn(field) for the field at run-time index i.
template <class Rec, class Fn, std::size_t... I>
bool with_field_impl(const Rec& rec, std::size_t i, Fn&& fn, std::index_sequence<I...>) {
  return ((i == I ? (fn(std::get<I>(rec.fields)), true) : false) || ...);
}
template <class Rec, class Fn>
bool with_field(const Rec& rec, std::size_t i, Fn&& fn) {
  return with_field_impl(rec, i, std::forward<Fn>(fn), std::make_index_sequence<Rec::size>{});
}
template <class Rec, class Fn>
constexpr void for_each_field(const Rec& rec, Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, rec.fields);
}

// The number of values of the record's array form: its fields before the added ones.
template <class Rec>
constexpr std::size_t array_size(const Rec& rec) {
  std::size_t n = 0;
  for_each_field(rec, [&](const auto& f) { n += f.added ? 0 : 1; });
  return n;
}

// Whether no field other than an added one follows an added one.
template <class Rec>
constexpr bool added_fields_last(const Rec& rec) {
  bool added = false, last = true;
  for_each_field(rec, [&](const auto& f) {
    if (added && !f.added) last = false;
    added = added || f.added;
  });
  return last;
}

// Whether the forms leave the field of v out: an added field at its empty value.
template <class F, class R>
bool left_out(const F& f, const R& v) {
  using M = std::remove_cvref_t<decltype(v.*(f.member))>;
  return f.added && v.*(f.member) == M{};
}

// ---- reading ------------------------------------------------------------

// One event of the JSON parser that carries or starts a value.
struct Event {
  enum Kind { Null, Bool, Int, Uint, Float, String, Object, Array } kind;
  bool b = false;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string* s = nullptr;
};

class Reader;

// One open object or array of the text being read.
class Frame {
 public:
  virtual ~Frame() = default;
  virtual bool key(Reader& r, std::string& name);
  virtual bool value(Reader& r, const Event& e) = 0;
  virtual bool end(Reader& r) = 0;
};

// The parser's event handler: routes events to the innermost open frame.
class Reader {
 public:
  explicit Reader(std::unique_ptr<Frame> root);

  bool fail(std::string message);
  bool invalid_type(const Event& e, std::string_view expected);
  bool invalid_value(const Event& e, std::string_view expected);
  void push(std::unique_ptr<Frame> frame) { frames_.push_back(std::move(frame)); }
  const std::string& error() const { return error_; }

  // nlohmann::json SAX interface.
  bool null();
  bool boolean(bool v);
  bool number_integer(std::int64_t v);
  bool number_unsigned(std::uint64_t v);
  bool number_float(double v, const std::string& text);
  bool string(std::string& v);
  bool binary(nlohmann::json::binary_t& v);
  bool start_object(std::size_t);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array();
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex);

 private:
  bool value(const Event& e);
  bool open(const Event& e);  // an object or array, within kMaxDepth
  bool close();

  std::vector<std::unique_ptr<Frame>> frames_;
  std::string error_;
};

// Skips one unknown value, whatever it holds.
class SkipFrame final : public Frame {
 public:
  bool key(Reader&, std::string&) override { return true; }
  bool value(Reader& r, const Event& e) override;
  bool end(Reader&) override { return true; }
};
bool skip(Reader& r, const Event& e);

template <class T>
bool accept(Reader& r, T& out, const Event& e);

template <class R>
std::string struct_name() {
  return "struct " + std::string(description<R>.name);
}

template <class R>
class ObjectFrame final : public Frame {
 public:
  explicit ObjectFrame(R& out) : out_(out) {}

  bool key(Reader& r, std::string& name) override {
    current_ = npos;
    std::size_t index = 0;
    for_each_field(description<R>, [&](const auto& f) {
      if (current_ == npos && f.name == name) current_ = index;
      ++index;
    });
    if (current_ == npos) return true;
    if (seen_[current_]) return r.fail("duplicate field `" + name + "`");
    seen_[current_] = true;
    return true;
  }

  bool value(Reader& r, const Event& e) override {
    if (current_ == npos) return skip(r, e);
    bool ok = true;
    with_field(description<R>, current_, [&](const auto& f) { ok = accept(r, out_.*(f.member), e); });
    return ok;
  }

  bool end(Reader& r) override {
    std::size_t index = 0;
    std::string missing;
    for_each_field(description<R>, [&](const auto& f) {
      using M = std::remove_cvref_t<decltype(out_.*(f.member))>;
      if (!seen_[index] && missing.empty()) {
        if constexpr (is_optional<M>::value) {
          (out_.*(f.member)).reset();
        } else if (f.added) {
          out_.*(f.member) = M{};
        } else {
          missing = f.name;
        }
      }
      ++index;
    });
    if (!missing.empty()) return r.fail("missing field `" + missing + "`");
    return true;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  R& out_;
  std::size_t current_ = npos;
  bool seen_[std::remove_cvref_t<decltype(description<R>)>::size] = {};
};

template <class R>
class ArrayFrame final : public Frame {
 public:
  explicit ArrayFrame(R& out) : out_(out) {}

  bool value(Reader& r, const Event& e) override {
    std::size_t index = count_++;
    if (index >= kSize) return skip(r, e);
    bool ok = true;
    with_field(description<R>, index, [&](const auto& f) { ok = accept(r, out_.*(f.member), e); });
    return ok;
  }

  bool end(Reader& r) override {
    if (count_ == kSize) return true;
    return r.fail("invalid length " + std::to_string(count_) + ", expected " + struct_name<R>() +
                  " with " + std::to_string(kSize) + " elements");
  }

 private:
  static_assert(added_fields_last(description<R>), "added fields come after all others");
  // Added fields are not part of the array form: they keep their empty value.
  static constexpr std::size_t kSize = array_size(description<R>);
  R& out_;
  std::size_t count_ = 0;
};

template <class T>
class ListFrame final : public Frame {
 public:
  explicit ListFrame(std::vector<T>& out) : out_(out) {}
  bool value(Reader& r, const Event& e) override {
    // The element is complete before the next one is added, so a frame that
    // fills it never sees the vector move.
    return accept(r, out_.emplace_back(), e);
  }
  bool end(Reader&) override { return true; }

 private:
  std::vector<T>& out_;
};

// Builds one JSON value (of any kind) from the parser's events.
class ValueFrame final : public Frame {
 public:
  explicit ValueFrame(nlohmann::json& out) : out_(out) {}
  bool key(Reader&, std::string& name) override {
    key_ = std::move(name);
    return true;
  }
  bool value(Reader& r, const Event& e) override;
  bool end(Reader&) override { return true; }

 private:
  nlohmann::json& out_;
  std::string key_;
};
bool accept_value(Reader& r, nlohmann::json& out, const Event& e);

// Records one value's events, the members of its objects and arrays included.
class CaptureFrame final : public Frame {
 public:
  CaptureFrame(Captured& out, bool object) : out_(out), object_(object) {}
  bool key(Reader& r, std::string& name) override;
  bool value(Reader& r, const Event& e) override;
  bool end(Reader& r) override;

 private:
  Captured& out_;
  bool object_;
};
bool accept_captured(Reader& r, Captured& out, const Event& e);
// Feeds the captured events to the reader as the parser would.
bool replay(const Captured& captured, Reader& reader);

template <class T>
bool accept_integer(Reader& r, T& out, const Event& e, std::string_view expected) {
  if (e.kind == Event::Int) {
    if (e.i < std::numeric_limits<T>::min() || e.i > std::numeric_limits<T>::max())
      return r.invalid_value(e, expected);
    out = static_cast<T>(e.i);
    return true;
  }
  if (e.kind == Event::Uint) {
    if (e.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return r.invalid_value(e, expected);
    out = static_cast<T>(e.u);
    return true;
  }
  return r.invalid_type(e, expected);
}

template <class T>
bool accept(Reader& r, T& out, const Event& e) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (e.kind != Event::String) return r.invalid_type(e, "a string");
    // A copy, not a move: the parser keeps its grown buffer for the next text.
    out.assign(*e.s);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (e.kind != Event::Bool) return r.invalid_type(e, "a boolean");
    out = e.b;
    return true;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return accept_integer(r, out, e, "i64");
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return accept_integer(r, out, e, "i32");
  } else if constexpr (std::is_same_v<T, double>) {
    if (e.kind == Event::Float) out = e.d;
    else if (e.kind == Event::Int) out = static_cast<double>(e.i);
    else if (e.kind == Event::Uint) out = static_cast<double>(e.u);
    else return r.invalid_type(e, "f64");
    return true;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return accept_value(r, out, e);
  } else if constexpr (std::is_same_v<T, Captured>) {
    return accept_captured(r, out, e);
  } else if constexpr (is_optional<T>::value) {
    if (e.kind == Event::Null) {
      out.reset();
      return true;
    }
    return accept(r, out.emplace(), e);
  } else if constexpr (is_vector<T>::value) {
    if (e.kind != Event::Array) return r.invalid_type(e, "a sequence");
    r.push(std::make_unique<ListFrame<typename T::value_type>>(out));
    return true;
  } else {
    static_assert(Described<T>, "member type has no JSON form");
    if (e.kind == Event::Object) {
      r.push(std::make_unique<ObjectFrame<T>>(out));
      return true;
    }
    if (e.kind == Event::Array) {
      r.push(std::make_unique<ArrayFrame<T>>(out));
      return true;
    }
    return r.invalid_type(e, struct_name<T>());
  }
}

template <class T>
class RootFrame final : public Frame {
 public:
  explicit RootFrame(T& out) : out_(out) {}
  bool value(Reader& r, const Event& e) override { return accept(r, out_, e); }
  bool end(Reader&) override { return true; }

 private:
  T& out_;
};

// The library's parser.
bool parse(std::string_view text, Reader& reader);
// A text that arrives in pieces: each call gives the next, empty at the end.
using Pieces = std::function<std::string_view()>;
bool parse(const Pieces& text, Reader& reader);

// The reader's own quicker pass: Read and Refused (the reader's error) are the
// verdicts the library's parser would give; Unsure leaves the text to it, read
// again from the start with a fresh reader.
enum class Fast { Read, Refused, Unsure };
Fast parse_fast(std::string_view text, Reader& reader);
// Appends the pieces it takes to kept (unless null), so that they can be read
// again; ended tells whether the text's end was reached.
Fast parse_fast(const Pieces& text, Reader& reader, std::string* kept, bool& ended);
// The kept pieces as one, then what rest still gives.
Pieces kept_then_rest(const std::string& kept, const Pieces& rest, bool ended);

// Reads a T with the quick pass, and with the library's parser where that is
// unsure; parse(reader) runs one pass, library(reader) the other.
template <class T, class QuickPass, class LibraryPass>
platform::Expected<T> read_with(QuickPass&& quick, LibraryPass&& library) {
  {
    T out{};
    Reader reader(std::make_unique<RootFrame<T>>(out));
    switch (quick(reader)) {
      case Fast::Read: return out;
      case Fast::Refused: return platform::Error{reader.error()};
      case Fast::Unsure: break;
    }
  }
  T out{};
  Reader reader(std::make_unique<RootFrame<T>>(out));
  if (!library(reader)) return platform::Error{reader.error()};
  return out;
}

// ---- writing ------------------------------------------------------------

template <class T>
nlohmann::ordered_json to_value(const T& v) {
  if constexpr (is_optional<T>::value) {
    return v ? to_value(*v) : nlohmann::ordered_json(nullptr);
  } else if constexpr (is_vector<T>::value) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& item : v) array.push_back(to_value(item));
    return array;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return nlohmann::ordered_json::parse(v.dump());
  } else if constexpr (Described<T>) {
    auto object = nlohmann::ordered_json::object();
    for_each_field(description<T>, [&](const auto& f) {
      if (!left_out(f, v)) object[std::string(f.name)] = to_value(v.*(f.member));
    });
    return object;
  } else {
    return nlohmann::ordered_json(v);
  }
}

platform::Expected<std::string> dump(const nlohmann::ordered_json& value, int indent);
using Sink = std::function<void(std::string_view)>;

// The pretty form handed to a sink in pieces of 64 KiB.
class PrettyOut {
 public:
  explicit PrettyOut(const Sink& sink);
  PrettyOut(const PrettyOut&) = delete;
  PrettyOut& operator=(const PrettyOut&) = delete;
  ~PrettyOut();
  void text(std::string_view raw);
  void indent(unsigned depth);
  // The library's pretty form of a value that starts at the given depth;
  // throws the library's exception on text that is not UTF-8.
  void value(const nlohmann::ordered_json& v, unsigned depth);
  void flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Records and lists of records are written member by member, so that no copy
// of a whole project is built before its first bytes go out; the bytes are
// those of dump(to_value(v), 2).
template <class T>
void dump_pretty(const T& v, unsigned depth, PrettyOut& out) {
  if constexpr (is_vector<T>::value) {
    if constexpr (Described<typename T::value_type>) {
      if (v.empty()) return out.text("[]");
      out.text("[\n");
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out.text(",\n");
        out.indent(depth + 1);
        dump_pretty(v[i], depth + 1, out);
      }
      out.text("\n");
      out.indent(depth);
      out.text("]");
    } else {
      out.value(to_value(v), depth);
    }
  } else if constexpr (Described<T>) {
    if constexpr (std::remove_cvref_t<decltype(description<T>)>::size == 0) {
      out.text("{}");
    } else {
      bool first = true;
      for_each_field(description<T>, [&](const auto& f) {
        if (left_out(f, v)) return;
        out.text(first ? "{\n" : ",\n");
        first = false;
        out.indent(depth + 1);
        out.text("\"");
        out.text(f.name);
        out.text("\": ");
        dump_pretty(v.*(f.member), depth + 1, out);
      });
      if (first) return out.text("{}");  // every field left out
      out.text("\n");
      out.indent(depth);
      out.text("}");
    }
  } else {
    out.value(to_value(v), depth);
  }
}

// ---- console form -------------------------------------------------------

void append_float(std::string& out, double v);

template <class T>
void append_console(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    out += quote(v);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    out += quote(v.string());
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if constexpr (std::is_same_v<T, Captured>) {
    out += v.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if constexpr (std::is_floating_point_v<T>) {
    append_float(out, static_cast<double>(v));
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(v);
  } else if constexpr (is_optional<T>::value) {
    if (!v) {
      out += "None";
      return;
    }
    out += "Some(";
    append_console(out, *v);
    out += ')';
  } else if constexpr (is_vector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out += ", ";
      first = false;
      append_console(out, item);
    }
    out += ']';
  } else {
    static_assert(Described<T>, "member type has no console form");
    out += description<T>.name;
    out += " {";
    bool first = true;
    for_each_field(description<T>, [&](const auto& f) {
      if (f.secret || left_out(f, v)) return;
      out += first ? " " : ", ";
      first = false;
      out += f.name;
      out += ": ";
      append_console(out, v.*(f.member));
    });
    out += first ? "}" : " }";
  }
}

}  // namespace detail

template <class T>
platform::Expected<T> Captured::read() const {
  T out{};
  detail::Reader reader(std::make_unique<detail::RootFrame<T>>(out));
  if (!detail::replay(*this, reader)) return platform::Error{reader.error()};
  return out;
}

// Reads one record (or list of records) from a whole JSON text.
template <class T>
platform::Expected<T> read(std::string_view text) {
  return detail::read_with<T>([&](detail::Reader& r) { return detail::parse_fast(text, r); },
                              [&](detail::Reader& r) { return detail::parse(text, r); });
}

// The same, reading the text piece by piece as it comes (a text inflated on
// the fly, for example): next() gives the next piece, empty at the end. A
// text the quick pass leaves to the library is read again from its start:
// again(), when given, gives its pieces anew; otherwise the pieces read so far
// are kept for that.
template <class T>
platform::Expected<T> read_pieces(const detail::Pieces& next, const std::function<detail::Pieces()>& again = {}) {
  std::string kept;
  bool ended = false;
  return detail::read_with<T>(
      [&](detail::Reader& r) { return detail::parse_fast(next, r, again ? nullptr : &kept, ended); },
      [&](detail::Reader& r) {
        return detail::parse(again ? again() : detail::kept_then_rest(kept, next, ended), r);
      });
}

// Two-space indentation, ": " between name and value, members in declaration
// order, no newline at the end. Fails only on text that is not UTF-8.
template <class T>
platform::Expected<std::string> write_pretty(const T& value) {
  return detail::dump(detail::to_value(value), 2);
}

// The same text handed to sink in pieces as it is written, so that a
// compressor can take it while the rest is still being written.
template <class T>
platform::Status write_pretty_to(const T& value, const detail::Sink& sink) {
  detail::PrettyOut out(sink);
  try {
    detail::dump_pretty(value, 0, out);
  } catch (const nlohmann::json::exception& ex) {
    return platform::Error{ex.what()};
  }
  out.flush();
  return platform::Ok{};
}

// No white space at all, members in declaration order (request bodies).
template <class T>
platform::Expected<std::string> write_compact(const T& value) {
  return detail::dump(detail::to_value(value), -1);
}

// Name { field: value, ... } for console lines; secret fields left out.
template <class T>
std::string console(const T& value) {
  std::string out;
  detail::append_console(out, value);
  return out;
}

}  // namespace model::json
