// Element trees: what a component returns and the renderer turns into page edits.
//
//   struct RowProps {                                  // what one row shows
//     std::size_t position;
//     std::shared_ptr<const Entry> entry;             // shared, compared by address
//     bool operator==(const RowProps&) const = default;
//   };
//   ui::Node entry_row(const RowProps& p) {            // a plain function of its props
//     return ui::el("tr")
//         .attr_if(p.entry->busy, "class", "table-danger")
//         .child(ui::el("td").text(std::to_string(p.position + 1)))
//         .child(ui::el("td").child(ui::el("input").prop("value", p.entry->name)))
//         .child(ui::el("td").child(ui::el("button")
//                                       .attr_if(!p.entry->done, "disabled")
//                                       .on("click", [id = p.entry->id] { open(id); })
//                                       .text("Open")));
//   }
//   ui::Node table(const std::vector<std::shared_ptr<const Entry>>& list) {
//     ui::Nodes rows;
//     rows.reserve(list.size());
//     for (std::size_t i = 0; i < list.size(); ++i)
//       rows.push_back(ui::component(entry_row, RowProps{i, list[i]}).key(list[i]->id));
//     return ui::el("table")
//         .child(ui::el("thead").child(ui::el("tr").child(ui::el("th").text("#"))))
//         .child(ui::el("tbody").children(std::move(rows)));
//   }
//
// Kinds: element (tag, attributes, properties, listeners, children), text, component
// (a plain function returning a Node, optionally of props compared with ==) and
// fragment (children without an element of their own; ui::empty() is the empty one).
// `key` marks a child that the diff matches by key among its siblings; the siblings
// without a key are matched in order among themselves.
//
// Nodes are built in one chain of calls on a temporary (el(...).attr(...).child(...));
// each call takes the node and returns it by value, so the result may be kept in
// a Node or bound to a const reference alike. To add to a node step by step, chain
// on it again: `n = std::move(n).child(x);`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/pool.hpp"

namespace ui {

namespace detail {
// True when p lies in the program's own image (code, constants, static data): text
// there lives as long as the process. Stack, heap and thread storage lie outside.
bool in_static_image(const void* p) noexcept;
}  // namespace detail

// Text that is either kept by pointer, when it is a constant array of static
// storage (a string literal: most tag names, attribute names and class lists), or
// an owned copy. A const array on the stack or inside a heap object has the same
// type as a literal, so the address decides; anything else is copied. A short copy
// (up to kInline bytes: numbers, most attribute values) lives inside the object, a
// longer one in a block of its own. A large tree holds several of these per node,
// so the object is kept at 24 bytes.
class Str {
 public:
  static constexpr std::size_t kInline = 22;

  Str() = default;
  template <std::size_t N>
  Str(const char (&arr)[N]) {  // NOLINT: implicit on purpose
    const std::size_t n = static_cast<std::size_t>(std::find(arr, arr + N, '\0') - arr);
    if (detail::in_static_image(arr))
      point(Kind::Literal, arr, n);
    else
      own(std::string_view(arr, n));
  }
  template <std::size_t N>
  Str(char (&buf)[N]) {  // writable: copied
    own(std::string_view(buf, static_cast<std::size_t>(std::find(buf, buf + N, '\0') - buf)));
  }
  template <class T, std::enable_if_t<std::is_same_v<T, const char*> || std::is_same_v<T, char*>, int> = 0>
  Str(const T& s) {
    own(std::string_view(s));
  }
  Str(const std::string& s) { own(s); }
  Str(std::string_view s) { own(s); }

  Str(const Str& o) {
    if (o.kind() == Kind::Heap)
      own(o.view());
    else
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
  }
  Str(Str&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.clear_bits();
  }
  Str& operator=(const Str& o) {
    if (this != &o) *this = Str(o);
    return *this;
  }
  Str& operator=(Str&& o) noexcept {
    if (this == &o) return *this;
    release();
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.clear_bits();
    return *this;
  }
  ~Str() { release(); }

  std::string_view view() const {
    if (kind() == Kind::Inline) return std::string_view(bytes_, static_cast<unsigned char>(bytes_[kSizeAt]));
    const Far f = far();
    return std::string_view(f.data, f.size);
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const Str& a, const Str& b) { return a.view() == b.view(); }
  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }

 private:
  enum class Kind : unsigned char { Inline, Literal, Heap };
  struct Far {
    const char* data;
    std::size_t size;
  };
  // bytes_[0, kInline): the text itself, or a Far at the start; then the inline
  // length and the kind.
  static constexpr std::size_t kSizeAt = kInline;
  static constexpr std::size_t kKindAt = kInline + 1;

  Kind kind() const { return static_cast<Kind>(bytes_[kKindAt]); }
  Far far() const {
    Far f;
    std::memcpy(&f, bytes_, sizeof f);
    return f;
  }
  void point(Kind k, const char* data, std::size_t size) {
    const Far f{data, size};
    std::memcpy(bytes_, &f, sizeof f);
    bytes_[kKindAt] = static_cast<char>(k);
  }
  // Copies s in (inside the object when it is short); out of line, where the
  // compiler cannot mistake a literal's bounds for the copy's.
  void own(std::string_view s);
  void clear_bits() {
    bytes_[kSizeAt] = 0;
    bytes_[kKindAt] = static_cast<char>(Kind::Inline);
  }
  void release() {
    if (kind() == Kind::Heap) delete[] far().data;
    clear_bits();
  }

  alignas(std::size_t) char bytes_[kInline + 2] = {};
};
static_assert(sizeof(Str) == 24);

// What a listener receives: the event name and, for input and change, the field's value.
struct Event {
  std::string name;
  std::string value;
};

using Handler = std::function<void(const Event&)>;

struct Attr {
  Str name;
  Str value;
};

struct Listener {
  Str event;
  Handler handler;
};

class Node;

using Attrs = std::vector<Attr, detail::PoolAllocator<Attr>>;
using Listeners = std::vector<Listener, detail::PoolAllocator<Listener>>;
// A list of children; std::vector<Node> is taken too.
using Nodes = std::vector<Node, detail::PoolAllocator<Node>>;
// A child's key. Every render makes one per keyed row: the pool spares malloc.
using Key = std::basic_string<char, std::char_traits<char>, detail::PoolAllocator<char>>;

namespace detail {
// A component node's description: which component, and its props.
struct ComponentDesc {
  virtual ~ComponentDesc() = default;
  const void* identity = nullptr;  // the same component function gives the same identity
  virtual Node render() const = 0;
  // Only called for two descriptions of the same identity.
  virtual bool same_props(const ComponentDesc& other) const = 0;
};

template <class F>
struct TypeTag {
  static constexpr char tag = 0;
};

template <class F>
const void* identity_of(const F& f) {
  if constexpr (std::is_pointer_v<F>) {
    return reinterpret_cast<const void*>(f);
  } else {
    return &TypeTag<F>::tag;
  }
}
}  // namespace detail

class Node {
 public:
  enum class Kind { Fragment, Element, Text, Component };

  Node() = default;  // the empty fragment
  Node(Node&&) noexcept = default;
  Node(const Node&) = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&& o) noexcept {
    if (this == &o) return *this;
    kind_ = o.kind_;
    str_ = std::move(o.str_);
    attrs_ = std::move(o.attrs_);
    props_ = std::move(o.props_);
    listeners_ = std::move(o.listeners_);
    children_ = std::move(o.children_);
    key_ = std::move(o.key_);
    has_key_ = o.has_key_;
    desc_ = std::move(o.desc_);
    return *this;
  }

  static Node element(Str tag) {
    Node n;
    n.kind_ = Kind::Element;
    n.str_ = std::move(tag);
    return n;
  }
  static Node text_node(Str text) {
    Node n;
    n.kind_ = Kind::Text;
    n.str_ = std::move(text);
    return n;
  }
  static Node fragment(Nodes children) {
    Node n;
    n.children_ = std::move(children);
    return n;
  }
  static Node component(std::shared_ptr<const detail::ComponentDesc> desc) {
    Node n;
    n.kind_ = Kind::Component;
    n.desc_ = std::move(desc);
    return n;
  }

  // Attribute, written to the page only when its value differs from the last render.
  Node attr(Str name, Str value) && {
    if (attrs_.capacity() == 0) attrs_.reserve(4);
    attrs_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // Attribute present (with the given value) only while cond holds: disabled, checked.
  Node attr_if(bool cond, Str name, Str value = "") && {
    if (!cond) return std::move(*this);
    if (attrs_.capacity() == 0) attrs_.reserve(4);
    attrs_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // DOM property (a form field's value), set on every render of this element.
  Node prop(Str name, Str value) && {
    props_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // Listener; f takes const ui::Event& or nothing. Runs with the rendering
  // component as the current scope.
  template <class F>
  Node on(Str event, F f) && {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
      listeners_.push_back({std::move(event), Handler(std::move(f))});
    } else {
      listeners_.push_back({std::move(event), Handler([f = std::move(f)](const Event&) mutable { f(); })});
    }
    return std::move(*this);
  }
  Node child(Node c) && {
    if (children_.capacity() == 0) children_.reserve(4);
    children_.push_back(std::move(c));
    return std::move(*this);
  }
  template <class A>
  Node children(std::vector<Node, A> cs) && {
    children_.reserve(children_.size() + cs.size());
    for (auto& c : cs) children_.push_back(std::move(c));
    return std::move(*this);
  }
  Node children(Nodes cs) && {
    if (children_.empty()) {
      children_ = std::move(cs);
    } else {
      for (auto& c : cs) children_.push_back(std::move(c));
    }
    return std::move(*this);
  }
  // A text child.
  Node text(Str t) && { return std::move(*this).child(text_node(std::move(t))); }
  // Inline text of a style or script element (a text child, kept verbatim).
  Node raw(Str t) && { return std::move(*this).child(text_node(std::move(t))); }
  Node key(std::string_view k) && {
    key_.assign(k.data(), k.size());
    has_key_ = true;
    return std::move(*this);
  }
  // Reserve room for n children (long lists).
  Node reserve(std::size_t n) && {
    children_.reserve(n);
    return std::move(*this);
  }

  Kind kind() const { return kind_; }
  std::string_view tag() const { return kind_ == Kind::Element ? str_.view() : std::string_view(); }
  std::string_view text_value() const { return kind_ == Kind::Text ? str_.view() : std::string_view(); }
  const Attrs& attrs() const { return attrs_; }
  const Attrs& props() const { return props_; }
  const Listeners& listeners() const { return listeners_; }
  const Nodes& child_nodes() const { return children_; }
  bool has_key() const { return has_key_; }
  std::string_view key_value() const { return key_; }
  const std::shared_ptr<const detail::ComponentDesc>& desc() const { return desc_; }

 private:
  friend class Renderer;
  Kind kind_ = Kind::Fragment;
  Str str_;  // an element's tag or a text node's text
  Attrs attrs_;
  Attrs props_;
  Listeners listeners_;
  Nodes children_;
  Key key_;
  bool has_key_ = false;
  std::shared_ptr<const detail::ComponentDesc> desc_;
};

inline Node el(Str tag) { return Node::element(std::move(tag)); }
inline Node text(Str t) { return Node::text_node(std::move(t)); }
inline Node fragment(Nodes children) { return Node::fragment(std::move(children)); }
template <class A>
Node fragment(std::vector<Node, A> children) {
  return Node::fragment(Nodes(std::make_move_iterator(children.begin()), std::make_move_iterator(children.end())));
}
inline Node empty() { return Node(); }

namespace detail {
template <class F>
struct PlainComponent final : ComponentDesc {
  explicit PlainComponent(F fn) : f(fn) { identity = identity_of(f); }
  F f;
  Node render() const override { return f(); }
  bool same_props(const ComponentDesc&) const override { return true; }
};

template <class F, class P>
struct PropsComponent final : ComponentDesc {
  template <class Q>
  PropsComponent(F fn, Q&& p) : f(fn), props(std::forward<Q>(p)) {
    identity = identity_of(f);
  }
  F f;
  P props;
  Node render() const override { return f(props); }
  bool same_props(const ComponentDesc& other) const override {
    return props == static_cast<const PropsComponent&>(other).props;
  }
};

// A component function is plain: a function or a lambda without captures (an
// empty class). What a capture holds would be taken at the first render and kept
// for ever, since a component without props never renders from its parent again.
template <class F, class... Args>
inline constexpr bool plain_component_v =
    std::is_invocable_r_v<Node, F&, Args...> &&
    ((std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) || std::is_empty_v<F>);

template <class>
inline constexpr bool refused_v = false;

// What ui::component yields for a function with captures: using it stops the build.
template <class F>
struct CapturingComponent {
  static_assert(refused_v<F>,
                "ui::component takes a plain function or a lambda without captures: a capture would keep "
                "the values of the first render for ever. Pass what the component needs as props: "
                "ui::component(f, props) with ui::Node f(const Props&) and Props comparable with ==.");
};
}  // namespace detail

// A component without props: `Node f()`, a plain function. Its parent's re-renders
// leave it alone; it renders again only when a signal it read changes.
template <class F>
  requires detail::plain_component_v<std::decay_t<F>>
Node component(F f) {
  using Desc = detail::PlainComponent<std::decay_t<F>>;
  return Node::component(std::allocate_shared<Desc>(detail::PoolAllocator<Desc>(), f));
}

// A component of props: `Node f(const P&)`, a plain function. When the parent
// renders again with props equal (==) to the last ones, the component is skipped
// whole: no render, no edit, not even its form fields' values. Make == cheap: share
// large records (std::shared_ptr<const T>, compared by address), never copy them in.
template <class F, class P>
  requires detail::plain_component_v<std::decay_t<F>, const std::decay_t<P>&>
Node component(F f, P&& props) {
  using Desc = detail::PropsComponent<std::decay_t<F>, std::decay_t<P>>;
  return Node::component(std::allocate_shared<Desc>(detail::PoolAllocator<Desc>(), f, std::forward<P>(props)));
}

// Functions with captures are refused (see detail::CapturingComponent).
template <class F>
  requires(!detail::plain_component_v<std::decay_t<F>>)
detail::CapturingComponent<std::decay_t<F>> component(F) {
  return {};
}
template <class F, class P>
  requires(!detail::plain_component_v<std::decay_t<F>, const std::decay_t<P>&>)
detail::CapturingComponent<std::decay_t<F>> component(F, P&&) {
  return {};
}

}  // namespace ui
