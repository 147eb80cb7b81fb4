#include "ui/render.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <span>
#include <unordered_map>

namespace ui {

namespace detail {

namespace {
// A new child that no old child matched: it is created.
constexpr std::size_t kNoPartner = std::numeric_limits<std::size_t>::max();
// A page node id that names no node: a fragment's own id, "append at the end" as
// an insertion point, "nothing on the page" from first_dom.
constexpr long long kNoNode = -1;
// New children of one element from which a pass whose slice is over leaves the
// rest to later turns; shorter lists are always made at once.
constexpr std::size_t kMinDeferred = 32;

}  // namespace

struct Mounted;
// Arrays made at every diff, from the pool like the element trees: a long list's
// re-render then costs no malloc (nor the consolidation a large one triggers).
template <class T>
using Scratch = std::vector<T, PoolAllocator<T>>;
using MountedList = Scratch<std::unique_ptr<Mounted>>;

// What the renderer keeps of a node it put on the page. The fields a re-render of
// a long list reads for every skipped row come first, to share cache lines.
struct Mounted {
  Node::Kind kind = Node::Kind::Fragment;
  bool has_key = false;
  long long id = kNoNode;  // page node id of an element or text
  Key key;
  std::shared_ptr<const ComponentDesc> desc;  // components
  std::shared_ptr<RenderObserver> observer;   // components
  MountedList children;
  Mounted* parent = nullptr;
  Scope* owner = nullptr;  // the scope whose render made this node
  std::unique_ptr<Scope> scope;  // components
  Str tag;
  Str text;
  Attrs attrs;
  Listeners listeners;
  // An element whose children are still being made over several turns: the
  // children not made yet, from `next` on, under the owner of the render that
  // gave them.
  struct Unbuilt {
    Nodes rest;
    std::size_t next = 0;
    Scope* owner = nullptr;
  };
  std::unique_ptr<Unbuilt> unbuilt;
  // Placed in the tree but not yet in its page parent: it goes there once built.
  bool insert_pending = false;
};

class RenderObserver final : public QueuedRender {
 public:
  RenderObserver(Renderer* r, Mounted* m, unsigned d) : QueuedRender(d), renderer(r), mounted(m) {}
  void render() override { renderer->rerender(*mounted); }
  Renderer* renderer;
  Mounted* mounted;
};

namespace {

bool same_type(const Mounted& m, const Node& n) {
  if (m.kind != n.kind() || m.has_key != n.has_key()) return false;
  if (m.has_key && m.key != n.key_value()) return false;
  switch (m.kind) {
    case Node::Kind::Element:
      return m.tag.view() == n.tag();
    case Node::Kind::Component:
      return m.desc->identity == n.desc()->identity;
    default:
      return true;
  }
}

bool on_page(const Mounted& m) { return m.kind == Node::Kind::Element || m.kind == Node::Kind::Text; }

// The first page node of m's subtree that is in its page parent, or kNoNode.
long long first_dom(const Mounted& m) {
  if (on_page(m)) return m.insert_pending ? kNoNode : m.id;
  for (auto& c : m.children) {
    long long f = first_dom(*c);
    if (f != kNoNode) return f;
  }
  return kNoNode;
}

// An old child and a new node that may be partners without looking further: both
// unkeyed (matched in order), or both keyed with the same key.
bool same_slot(const Mounted& m, const Node& n) {
  if (m.has_key != n.has_key()) return false;
  return !m.has_key || m.key == n.key_value();
}

// For every new node, the index of its old partner or kNoPartner. Keyed nodes
// partner the old child of the same key; unkeyed ones the unkeyed old children in
// order. The usual re-render (same keys in the same places) costs one compare per
// child and no map: the common head and, for keys, the common tail go first.
Scratch<std::size_t> match_children(const MountedList& old, const Nodes& nodes) {
  Scratch<std::size_t> match(nodes.size(), kNoPartner);
  std::size_t head = 0;
  while (head < old.size() && head < nodes.size() && same_slot(*old[head], nodes[head])) {
    match[head] = head;
    ++head;
  }
  // The tail only for keys: unkeyed children count from the front.
  std::size_t old_end = old.size();
  std::size_t new_end = nodes.size();
  while (old_end > head && new_end > head && old[old_end - 1]->has_key && nodes[new_end - 1].has_key() &&
         old[old_end - 1]->key == nodes[new_end - 1].key_value()) {
    match[--new_end] = --old_end;
  }
  if (head == new_end || head == old_end) return match;

  std::unordered_map<std::string_view, std::size_t> by_key;
  Scratch<std::size_t> unkeyed;
  for (std::size_t k = head; k < old_end; ++k) {
    if (old[k]->has_key) {
      by_key.emplace(old[k]->key, k);  // a repeated key: the first one is matched
    } else {
      unkeyed.push_back(k);
    }
  }
  std::size_t next_unkeyed = 0;
  for (std::size_t i = head; i < new_end; ++i) {
    if (!nodes[i].has_key()) {
      if (next_unkeyed < unkeyed.size()) match[i] = unkeyed[next_unkeyed++];
      continue;
    }
    auto it = by_key.find(nodes[i].key_value());
    if (it == by_key.end()) continue;
    match[i] = it->second;
    by_key.erase(it);  // a repeated new key gets a fresh node
  }
  return match;
}

void append_json_string(std::string& out, std::string_view s) {
  // Plain ASCII without quotes, backslashes or controls needs no escaping; the JSON
  // library handles the rest (and replaces bytes that are not UTF-8).
  bool plain = std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (!plain) {
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  out += s;
  out += '"';
}

}  // namespace

}  // namespace detail

using detail::Mounted;

Renderer::Renderer(Page& page, Node root, long long container) : page_(page), container_(container) {
  detail::add_edit_sink(this);
  page_.set_event_sink([this](const PageEvent& ev) { on_event(ev); });
  root_ = std::make_unique<Mounted>();
  root_->children.push_back(create(std::move(root), root_.get(), nullptr));
  insert_dom(*root_->children.back(), container_, detail::kNoNode);
  flush();
}

Renderer::~Renderer() {
  detail::remove_edit_sink(this);
  page_.set_event_sink(nullptr);
  remove_dom(*root_);
  unmount(*root_);
  send_edits();
}

// ---- edits ---------------------------------------------------------------------

void Renderer::op_begin(const char* op, long long id) {
  edits_ += edits_.empty() ? "[" : ",";
  edits_ += "{\"op\":\"";
  edits_ += op;
  edits_ += "\",\"id\":";
  edits_ += std::to_string(id);
  ++pending_ops_;
}

void Renderer::field(const char* name, std::string_view value) {
  edits_ += ",\"";
  edits_ += name;
  edits_ += "\":";
  detail::append_json_string(edits_, value);
}

void Renderer::node_field(const char* name, long long id) {
  edits_ += ",\"";
  edits_ += name;
  edits_ += "\":";
  edits_ += id == detail::kNoNode ? std::string("null") : std::to_string(id);
}

void Renderer::op_end() { edits_ += "}"; }

void Renderer::send_props(long long id, const Attrs& props) {
  for (auto& p : props) {
    op_begin("prop", id);
    field("name", p.name.view());
    field("value", p.value.view());
    op_end();
  }
}

void Renderer::send_edits() {
  if (edits_.empty()) return;
  edits_ += "]";
  std::string batch = std::move(edits_);
  edits_.clear();
  edits_sent_ += pending_ops_;
  pending_ops_ = 0;
  page_.apply(std::move(batch));
}

// ---- mounting --------------------------------------------------------------------

Renderer::MountedPtr Renderer::create(Node&& n, Mounted* parent, Scope* owner) {
  auto m = std::make_unique<Mounted>();
  m->kind = n.kind_;
  m->parent = parent;
  m->owner = owner;
  m->has_key = n.has_key_;
  m->key = std::move(n.key_);
  switch (n.kind_) {
    case Node::Kind::Text:
      m->id = next_id_++;
      op_begin("text", m->id);
      field("text", n.str_.view());
      op_end();
      m->text = std::move(n.str_);
      break;
    case Node::Kind::Element: {
      m->id = next_id_++;
      op_begin("element", m->id);
      field("tag", n.str_.view());
      op_end();
      m->tag = std::move(n.str_);
      for (auto& a : n.attrs_) {
        op_begin("attr", m->id);
        field("name", a.name.view());
        field("value", a.value.view());
        op_end();
      }
      m->attrs = std::move(n.attrs_);
      send_props(m->id, n.props_);
      diff_listeners(*m, std::move(n.listeners_));
      const std::size_t count = n.children_.size();
      m->children.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        if (count - i >= detail::kMinDeferred && detail::slice_over()) {
          defer_children(*m, std::move(n.children_), i, owner);
          break;
        }
        m->children.push_back(create(std::move(n.children_[i]), m.get(), owner));
        insert_dom(*m->children.back(), m->id, detail::kNoNode);
      }
      break;
    }
    case Node::Kind::Fragment:
      m->children.reserve(n.children_.size());
      for (auto& c : n.children_) m->children.push_back(create(std::move(c), m.get(), owner));
      break;
    case Node::Kind::Component: {
      m->desc = std::move(n.desc_);
      m->scope = std::make_unique<Scope>(owner);
      m->observer = std::make_shared<detail::RenderObserver>(this, m.get(), m->scope->depth());
      Node out = render_component(*m);
      m->children.push_back(create(std::move(out), m.get(), m->scope.get()));
      break;
    }
  }
  return m;
}

Node Renderer::render_component(Mounted& m) {
  Scope& s = *m.scope;
  struct Rendering {
    Scope& s;
    explicit Rendering(Scope& sc) : s(sc) {
      s.rendering_ = true;
      s.hook_pos_ = 0;
    }
    ~Rendering() {
      s.rendering_ = false;
      s.first_render_ = false;
    }
  } rendering(s);
  m.observer->dirty = false;
  ScopeGuard scope_guard(&s);
  ObserverGuard track(m.observer.get());
  return m.desc->render();
}

void Renderer::rerender(Mounted& m) {
  Node out = render_component(m);
  reconcile(m.children[0], std::move(out), dom_parent_of(m), anchor_after(m), m.scope.get());
}

void Renderer::insert_dom(Mounted& m, long long dom_parent, long long before) {
  if (detail::on_page(m)) {
    if (m.unbuilt) {  // it goes in once built
      m.insert_pending = true;
      return;
    }
    m.insert_pending = false;
    op_begin("insert", m.id);
    node_field("parent", dom_parent);
    node_field("before", before);
    op_end();
    return;
  }
  for (auto& c : m.children) insert_dom(*c, dom_parent, before);
}

void Renderer::remove_dom(Mounted& m) {
  if (detail::on_page(m)) {
    m.insert_pending = false;
    op_begin("remove", m.id);
    op_end();
    return;
  }
  for (auto& c : m.children) remove_dom(*c);
}

void Renderer::unmount(Mounted& m) {
  if (m.unbuilt) std::erase(unbuilt_, &m);
  if (m.insert_pending) {  // not below its removed ancestor on the page: the page forgets it apart
    m.insert_pending = false;
    op_begin("remove", m.id);
    op_end();
  }
  for (auto it = m.children.rbegin(); it != m.children.rend(); ++it) unmount(**it);
  if (!m.listeners.empty()) listened_.erase(m.id);
  if (m.scope) {
    m.observer.reset();  // no render of it is pending any more
    m.scope.reset();     // its tasks end, then its hooks go
  }
}

long long Renderer::dom_parent_of(const Mounted& m) const {
  for (const Mounted* p = m.parent; p; p = p->parent)
    if (p->kind == Node::Kind::Element) return p->id;
  return container_;
}

long long Renderer::anchor_after(const Mounted& m) const {
  const Mounted* cur = &m;
  for (const Mounted* p = m.parent; p; cur = p, p = p->parent) {
    auto it = std::find_if(p->children.begin(), p->children.end(), [&](const auto& c) { return c.get() == cur; });
    for (++it; it != p->children.end(); ++it) {
      long long f = detail::first_dom(**it);
      if (f != detail::kNoNode) return f;
    }
    if (p->kind == Node::Kind::Element) return detail::kNoNode;
  }
  return detail::kNoNode;
}

// ---- children made over several turns ------------------------------------------------

void Renderer::defer_children(Mounted& m, Nodes&& nodes, std::size_t next, Scope* owner) {
  m.unbuilt = std::make_unique<Mounted::Unbuilt>(Mounted::Unbuilt{std::move(nodes), next, owner});
  unbuilt_.push_back(&m);
  detail::queue_build_turn();
}

bool Renderer::build_more(Mounted& m, bool sliced) {
  auto& u = *m.unbuilt;
  while (u.next < u.rest.size()) {
    if (sliced && detail::slice_over()) return false;
    m.children.push_back(create(std::move(u.rest[u.next++]), &m, u.owner));
    insert_dom(*m.children.back(), m.id, detail::kNoNode);
  }
  m.unbuilt.reset();
  std::erase(unbuilt_, &m);
  return true;
}

void Renderer::build_rest(Mounted& m) { build_more(m, false); }

bool Renderer::continue_builds() {
  while (!unbuilt_.empty()) {
    Mounted& m = *unbuilt_.front();
    if (!build_more(m, true)) return true;
    if (m.insert_pending) insert_dom(m, dom_parent_of(m), anchor_after(m));
  }
  return false;
}

// ---- the diff ----------------------------------------------------------------------

void Renderer::reconcile(MountedPtr& slot, Node&& n, long long dom_parent, long long anchor, Scope* owner) {
  Mounted& m = *slot;
  if (!detail::same_type(m, n)) {
    auto fresh = create(std::move(n), m.parent, owner);
    long long at = detail::first_dom(m);
    insert_dom(*fresh, dom_parent, at != detail::kNoNode ? at : anchor);
    remove_dom(m);
    unmount(m);
    slot = std::move(fresh);
    return;
  }
  m.owner = owner;
  switch (m.kind) {
    case Node::Kind::Text:
      if (m.text.view() != n.str_.view()) {
        op_begin("set_text", m.id);
        field("text", n.str_.view());
        op_end();
        m.text = std::move(n.str_);
      }
      return;
    case Node::Kind::Element:
      if (m.unbuilt) build_rest(m);  // a render reached it: the diff needs all its children
      diff_element(m, std::move(n), owner);
      if (m.insert_pending) insert_dom(m, dom_parent, anchor);
      return;
    case Node::Kind::Fragment:
      reconcile_children(m, std::move(n.children_), dom_parent, anchor, owner);
      return;
    case Node::Kind::Component: {
      bool changed = !m.desc->same_props(*n.desc_);
      if (changed) m.desc = std::move(n.desc_);
      if (!changed && !m.observer->dirty) return;  // skipped whole: nothing rendered, nothing sent
      Node out = render_component(m);
      reconcile(m.children[0], std::move(out), dom_parent, anchor, m.scope.get());
      return;
    }
  }
}

void Renderer::diff_element(Mounted& m, Node&& n, Scope* owner) {
  auto& old = m.attrs;
  auto& next = n.attrs_;
  // Usual case: the same names in the same order.
  bool aligned = old.size() == next.size();
  for (std::size_t i = 0; aligned && i < old.size(); ++i) aligned = old[i].name.view() == next[i].name.view();
  if (aligned) {
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (old[i].value.view() == next[i].value.view()) continue;
      op_begin("attr", m.id);
      field("name", next[i].name.view());
      field("value", next[i].value.view());
      op_end();
      old[i].value = std::move(next[i].value);
    }
  } else {
    for (auto& o : old) {
      bool kept = std::any_of(next.begin(), next.end(), [&](const Attr& a) { return a.name.view() == o.name.view(); });
      if (kept) continue;
      op_begin("remove_attr", m.id);
      field("name", o.name.view());
      op_end();
    }
    for (auto& a : next) {
      auto it = std::find_if(old.begin(), old.end(), [&](const Attr& o) { return o.name.view() == a.name.view(); });
      if (it != old.end() && it->value.view() == a.value.view()) continue;
      op_begin("attr", m.id);
      field("name", a.name.view());
      field("value", a.value.view());
      op_end();
    }
    m.attrs = std::move(next);
  }
  send_props(m.id, n.props_);
  diff_listeners(m, std::move(n.listeners_));
  reconcile_children(m, std::move(n.children_), m.id, detail::kNoNode, owner);
}

void Renderer::diff_listeners(Mounted& m, Listeners&& next) {
  bool same = m.listeners.size() == next.size();
  for (std::size_t i = 0; same && i < next.size(); ++i) same = m.listeners[i].event.view() == next[i].event.view();
  if (same) {
    for (std::size_t i = 0; i < next.size(); ++i) m.listeners[i].handler = std::move(next[i].handler);
    return;
  }
  auto has = [](const Listeners& ls, std::string_view ev) {
    return std::any_of(ls.begin(), ls.end(), [&](const Listener& l) { return l.event.view() == ev; });
  };
  for (auto& o : m.listeners) {
    if (has(next, o.event.view())) continue;
    op_begin("unlisten", m.id);
    field("event", o.event.view());
    op_end();
  }
  for (std::size_t i = 0; i < next.size(); ++i) {
    std::string_view ev = next[i].event.view();
    bool earlier = false;
    for (std::size_t j = 0; j < i && !earlier; ++j) earlier = next[j].event.view() == ev;
    if (earlier || has(m.listeners, ev)) continue;
    op_begin("listen", m.id);
    field("event", ev);
    op_end();
  }
  bool had = !m.listeners.empty();
  m.listeners = std::move(next);
  if (had && m.listeners.empty()) listened_.erase(m.id);
  if (!had && !m.listeners.empty()) listened_.emplace(m.id, &m);
}

void Renderer::reconcile_children(Mounted& m, Nodes&& nodes, long long dom_parent, long long anchor,
                                  Scope* owner) {
  auto match = detail::match_children(m.children, nodes);
  detail::Scratch<char> kept(m.children.size(), 0);
  for (std::size_t k : match)
    if (k != detail::kNoPartner) kept[k] = 1;
  for (std::size_t k = 0; k < m.children.size(); ++k) {
    if (kept[k]) continue;
    remove_dom(*m.children[k]);
    unmount(*m.children[k]);
  }
  place_children(m, std::move(nodes), match, dom_parent, anchor, owner);
}

// Walks the new children from the last: each is created, or diffed against its old
// partner; a partner that stood after one already placed moves in front of it. The
// rest stay where they are, so children that kept their order send no insert.
void Renderer::place_children(Mounted& m, Nodes&& nodes, std::span<const std::size_t> match,
                              long long dom_parent, long long anchor, Scope* owner) {
  auto& old = m.children;
  detail::MountedList next(nodes.size());
  long long before = anchor;
  std::size_t lowest_placed = detail::kNoPartner;
  for (std::size_t i = nodes.size(); i-- > 0;) {
    std::size_t k = match[i];
    if (k == detail::kNoPartner) {
      next[i] = create(std::move(nodes[i]), &m, owner);
      insert_dom(*next[i], dom_parent, before);
    } else {
      next[i] = std::move(old[k]);
      reconcile(next[i], std::move(nodes[i]), dom_parent, before, owner);
      if (k < lowest_placed) {
        lowest_placed = k;
      } else {
        insert_dom(*next[i], dom_parent, before);
      }
    }
    long long f = detail::first_dom(*next[i]);
    if (f != detail::kNoNode) before = f;
  }
  old = std::move(next);
}

// ---- events -------------------------------------------------------------------------

void Renderer::on_event(const PageEvent& ev) {
  auto it = listened_.find(ev.node);
  if (it == listened_.end()) return;  // removed since the page sent it
  Mounted& m = *it->second;
  for (auto& l : m.listeners) {
    if (l.event.view() != ev.name) continue;
    Handler h = l.handler;  // the handler may re-render and replace its own listener
    Scope* owner = m.owner;
    ScopeGuard g(owner);
    h(Event{ev.name, ev.value});
    return;
  }
}

}  // namespace ui
