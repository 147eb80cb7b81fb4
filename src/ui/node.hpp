// Element trees: what a component returns and the renderer turns into page edits.
//
//   ui::Node card(ui::Signal<int> count) {
//     return ui::el("div").attr("class", "card")
//         .child(ui::el("button")
//                    .attr_if(count.read() > 9, "disabled")
//                    .on("click", [count] { count.set(count.peek() + 1); })
//                    .text("Add"))
//         .child(ui::el("input").prop("value", std::to_string(count.read()))
//                    .on("input", [](const ui::Event& e) { std::puts(e.value.c_str()); }))
//         .child(ui::component(TimerBox, TimerProps{3}));   // re-renders only when props differ
//   }
//
// Kinds: element (tag, attributes, properties, listeners, children), text, component
// (a function returning a Node, optionally of props compared with ==) and fragment
// (children without an element of their own; ui::empty() is the empty fragment).
// `key` marks children that the diff matches by key instead of by position.
//
// The chained calls (attr, on, child, …) work on a temporary and hand it on; keep
// the result in a Node (`ui::Node n = ui::el("p").text("x");`), never in a reference.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/pool.hpp"

namespace ui {

// Text that is either a string literal kept by reference (no copy: most tag names,
// attribute names and class lists are literals) or an owned string.
class Str {
 public:
  Str() = default;
  template <std::size_t N>
  Str(const char (&lit)[N]) : lit_(lit), n_(N - 1) {}  // NOLINT: implicit on purpose
  template <std::size_t N>
  Str(char (&buf)[N]) : own_(buf) {}  // a writable buffer is copied, never referenced
  template <class T, std::enable_if_t<std::is_same_v<T, const char*> || std::is_same_v<T, char*>, int> = 0>
  Str(const T& s) : own_(s) {}
  Str(std::string s) : own_(std::move(s)) {}
  Str(std::string_view s) : own_(s) {}

  std::string_view view() const { return lit_ ? std::string_view(lit_, n_) : std::string_view(own_); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const Str& a, const Str& b) { return a.view() == b.view(); }
  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }

 private:
  const char* lit_ = nullptr;
  std::size_t n_ = 0;
  std::string own_;
};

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

namespace detail {
// A component node's description: which component, and its props.
struct ComponentDesc {
  virtual ~ComponentDesc() = default;
  const void* identity = nullptr;  // the same component function gives the same identity
  virtual Node render() const = 0;
  // Only called for two specs of the same identity.
  virtual bool same_props(const ComponentDesc& other) const = 0;
  virtual bool has_props() const = 0;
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
  // Safe for `n = std::move(n).attr(...)`: the chained calls return n itself.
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
  Node&& attr(Str name, Str value) && {
    if (attrs_.capacity() == 0) attrs_.reserve(4);
    attrs_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // Attribute present (with the given value) only while cond holds: disabled, checked.
  Node&& attr_if(bool cond, Str name, Str value = "") && {
    if (!cond) return std::move(*this);
    if (attrs_.capacity() == 0) attrs_.reserve(4);
    attrs_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // DOM property (a form field's value), set on every render of this element.
  Node&& prop(Str name, Str value) && {
    props_.push_back({std::move(name), std::move(value)});
    return std::move(*this);
  }
  // Listener; f takes const ui::Event& or nothing. Runs with the rendering
  // component as the current scope.
  template <class F>
  Node&& on(Str event, F f) && {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
      listeners_.push_back({std::move(event), Handler(std::move(f))});
    } else {
      listeners_.push_back({std::move(event), Handler([f = std::move(f)](const Event&) mutable { f(); })});
    }
    return std::move(*this);
  }
  Node&& child(Node c) && {
    if (children_.capacity() == 0) children_.reserve(4);
    children_.push_back(std::move(c));
    return std::move(*this);
  }
  template <class A>
  Node&& children(std::vector<Node, A> cs) && {
    children_.reserve(children_.size() + cs.size());
    for (auto& c : cs) children_.push_back(std::move(c));
    return std::move(*this);
  }
  Node&& children(Nodes cs) && {
    if (children_.empty()) {
      children_ = std::move(cs);
    } else {
      for (auto& c : cs) children_.push_back(std::move(c));
    }
    return std::move(*this);
  }
  // A text child.
  Node&& text(Str t) && { return std::move(*this).child(text_node(std::move(t))); }
  // Inline text of a style or script element (a text child, kept verbatim).
  Node&& raw(Str t) && { return std::move(*this).child(text_node(std::move(t))); }
  Node&& key(std::string k) && {
    key_ = std::move(k);
    has_key_ = true;
    return std::move(*this);
  }
  // Reserve room for n children (long lists).
  Node&& reserve(std::size_t n) && {
    children_.reserve(n);
    return std::move(*this);
  }

  // Lvalue forms, for building a node step by step.
  Node& add_attr(Str name, Str value) {
    attrs_.push_back({std::move(name), std::move(value)});
    return *this;
  }
  Node& add_child(Node c) {
    children_.push_back(std::move(c));
    return *this;
  }
  template <class F>
  Node& add_listener(Str event, F f) {
    *this = std::move(*this).on(std::move(event), std::move(f));
    return *this;
  }

  Kind kind() const { return kind_; }
  std::string_view tag() const { return kind_ == Kind::Element ? str_.view() : std::string_view(); }
  std::string_view text_value() const { return kind_ == Kind::Text ? str_.view() : std::string_view(); }
  const Attrs& attrs() const { return attrs_; }
  const Attrs& props() const { return props_; }
  const Listeners& listeners() const { return listeners_; }
  const Nodes& child_nodes() const { return children_; }
  bool has_key() const { return has_key_; }
  const std::string& key_value() const { return key_; }
  const std::shared_ptr<const detail::ComponentDesc>& desc() const { return desc_; }

 private:
  friend class Renderer;
  Kind kind_ = Kind::Fragment;
  Str str_;  // an element's tag or a text node's text
  Attrs attrs_;
  Attrs props_;
  Listeners listeners_;
  Nodes children_;
  std::string key_;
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
  explicit PlainComponent(F fn) : f(std::move(fn)) { identity = identity_of(f); }
  F f;
  Node render() const override { return f(); }
  bool same_props(const ComponentDesc&) const override { return true; }
  bool has_props() const override { return false; }
};

template <class F, class P>
struct PropsComponent final : ComponentDesc {
  PropsComponent(F fn, P p) : f(std::move(fn)), props(std::move(p)) { identity = identity_of(f); }
  F f;
  P props;
  Node render() const override { return f(props); }
  bool same_props(const ComponentDesc& other) const override {
    return props == static_cast<const PropsComponent&>(other).props;
  }
  bool has_props() const override { return true; }
};
}  // namespace detail

// A component without props: `Node f()`. Its parent's re-renders leave it alone;
// it renders again only when a signal it read changes.
template <class F>
Node component(F f) {
  return Node::component(std::make_shared<detail::PlainComponent<std::decay_t<F>>>(std::move(f)));
}

// A component of props: `Node f(const P&)`. Re-rendered from its parent only when
// the new props differ (==) from the last ones; when skipped, its form fields are
// given their last rendered values again (a long table of row components thus
// costs one render of the changed row, and every field still shows its entry).
template <class F, class P>
Node component(F f, P props) {
  return Node::component(
      std::make_shared<detail::PropsComponent<std::decay_t<F>, P>>(std::move(f), std::move(props)));
}

}  // namespace ui
