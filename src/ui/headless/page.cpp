/*
 * Keeps a map from host node id to an owned DomNode, with node 0 as the div#main root made by the
 * constructor. apply() parses a JSON array of edit ops and makes, links, changes and unlinks nodes
 * by id, logging each op it applied. Nodes made by "element" or "text" stay detached until an
 * "insert" places them, and "remove" erases a whole subtree from the map. Queries walk the tree
 * from the root in document order. Events bubble from a target through its parents to deliver(),
 * and eval() keeps each script with the sending end of a new channel.
 */
#include "ui/headless/page.hpp"

#include <algorithm>
#include <stdexcept>

namespace ui::headless {

namespace {

// Void tags get no closing tag in html(), but only while they have no children.
bool is_void_tag(std::string_view t) {
  return t == "input" || t == "img" || t == "br" || t == "hr" || t == "meta" || t == "link";
}

// Text directly inside these tags is written unescaped.
bool is_raw_text_tag(std::string_view t) { return t == "style" || t == "script"; }

bool is_form_control(std::string_view t) {
  return t == "button" || t == "input" || t == "select" || t == "textarea";
}

// The characters &, < and > are always escaped; a double quote is escaped only inside attribute
// values, which html_into always writes in double quotes.
void escape_into(std::string& out, std::string_view s, bool in_attr) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (in_attr) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

// Removes spaces, newlines, tabs and carriage returns from both ends, so "  Save\n" becomes
// "Save".
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Text nodes are joined in depth-first order; an element with no text below it gives "".
void text_into(const DomNode& n, std::string& out) {
  if (n.is_text()) {
    out += n.text();
    return;
  }
  for (auto* c : n.children()) text_into(*c, out);
}

void html_into(const DomNode& n, std::string& out) {
  if (n.is_text()) {
    bool raw = n.parent() && is_raw_text_tag(n.parent()->tag());
    if (raw) {
      out += n.text();
    } else {
      escape_into(out, n.text(), false);
    }
    return;
  }
  out += '<';
  out += n.tag();
  for (auto& [k, v] : n.attrs()) {
    out += ' ';
    out += k;
    out += "=\"";
    escape_into(out, v, true);
    out += '"';
  }
  out += '>';
  // An input with no children gives only its opening tag, such as <input type="text">.
  if (is_void_tag(n.tag()) && n.children().empty()) return;
  for (auto* c : n.children()) html_into(*c, out);
  out += "</";
  out += n.tag();
  out += '>';
}

// Pre-order: a node is pushed before its children, so results come in document order. Only nodes
// attached below n are reached.
void collect(DomNode* n, const std::function<bool(const DomNode&)>& pred, std::vector<DomNode*>& out) {
  if (pred(*n)) out.push_back(n);
  for (auto* c : n->children()) collect(c, pred, out);
}

}  // namespace

// ---- DomNode ----------------------------------------------------------------------

std::optional<std::string> DomNode::attr(std::string_view name) const {
  // Takes the first match; set_attr keeps names unique.
  for (auto& [k, v] : attrs_)
    if (k == name) return v;
  return std::nullopt;
}

std::optional<std::string> DomNode::prop(std::string_view name) const {
  for (auto& [k, v] : props_)
    if (k == name) return v;
  return std::nullopt;
}

// The property wins: with attribute value="a" and property "b" the result is "b"; with neither it
// is "".
std::string DomNode::value() const {
  if (auto p = prop("value")) return *p;
  return attr("value").value_or("");
}

bool DomNode::listens(std::string_view event) const {
  return std::find(events_.begin(), events_.end(), event) != events_.end();
}

std::string DomNode::text_content() const {
  std::string out;
  text_into(*this, out);
  return out;
}

std::string DomNode::html() const {
  std::string out;
  html_into(*this, out);
  return out;
}

// Replaces the value in place, so an attribute keeps the position where it was first set.
void DomNode::set_attr(std::string name, std::string value) {
  for (auto& [k, v] : attrs_) {
    if (k != name) continue;
    v = std::move(value);
    return;
  }
  attrs_.emplace_back(std::move(name), std::move(value));
}

void DomNode::remove_attr(std::string_view name) {
  std::erase_if(attrs_, [&](const auto& a) { return a.first == name; });
}

// ---- HeadlessPage -------------------------------------------------------------------

HeadlessPage::HeadlessPage() {
  // The root's id is 0, which the "remove" guard and root() rely on.
  auto root = std::make_unique<DomNode>();
  root->tag_ = "div";
  root->attrs_.emplace_back("id", "main");
  root_ = root.get();
  nodes_.emplace(0, std::move(root));
}

HeadlessPage::~HeadlessPage() {
  if (current_page() == this) set_current_page(nullptr);
}

// Unknown ids throw with the offending op in the message, unlike node(), which returns null.
DomNode& HeadlessPage::need(long long id, const Json& op) {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) throw std::logic_error("headless page: unknown node " + std::to_string(id) + " in " + op.dump());
  return *it->second;
}

// Relies on parent_ and the parent's children_ being kept in step by "insert".
void HeadlessPage::detach(DomNode& n) {
  if (!n.parent_) return;
  auto& sib = n.parent_->children_;
  sib.erase(std::find(sib.begin(), sib.end(), &n));
  n.parent_ = nullptr;
}

// Children go first, then the node itself; erasing it destroys n, so nothing may touch n
// afterwards.
void HeadlessPage::forget(DomNode& n) {
  for (auto* c : n.children_) forget(*c);
  nodes_.erase(n.id_);
}

void HeadlessPage::apply(std::string edits_json) {
  Json edits = Json::parse(edits_json);
  if (!edits.is_array()) throw std::logic_error("headless page: edits are not an array");
  // Counted before any op runs: a batch that throws midway still counts, and the ops before the
  // failing one stay applied and logged.
  ++batches_;
  for (auto& e : edits) {
    const std::string op = e.at("op").get<std::string>();
    const long long id = e.at("id").get<long long>();
    if (op == "element" || op == "text") {
      // Id 0 always exists, so an edit that makes node 0 throws here as well.
      if (nodes_.count(id)) throw std::logic_error("headless page: node made twice: " + e.dump());
      auto n = std::make_unique<DomNode>();
      n->id_ = id;
      n->is_text_ = op == "text";
      if (n->is_text_) {
        n->text_ = e.at("text").get<std::string>();
      } else {
        n->tag_ = e.at("tag").get<std::string>();
      }
      nodes_.emplace(id, std::move(n));
    } else if (op == "set_text") {
      need(id, e).text_ = e.at("text").get<std::string>();
    } else if (op == "attr") {
      need(id, e).set_attr(e.at("name").get<std::string>(), e.at("value").get<std::string>());
    } else if (op == "remove_attr") {
      need(id, e).remove_attr(e.at("name").get<std::string>());
    } else if (op == "prop") {
      DomNode& n = need(id, e);
      std::string name = e.at("name").get<std::string>();
      std::string value = e.at("value").get<std::string>();
      // One entry per name; setting a property again moves it to the end.
      std::erase_if(n.props_, [&](const auto& p) { return p.first == name; });
      n.props_.emplace_back(std::move(name), std::move(value));
    } else if (op == "insert") {
      DomNode& parent = need(e.at("parent").get<long long>(), e);
      DomNode& n = need(id, e);
      // Detaching first makes inserting an already-placed node a move. Inserting a node before
      // itself then throws, since it is no longer among the siblings.
      detach(n);
      auto& sib = parent.children_;
      auto at = sib.end();
      // A null "before" appends the node as the last child.
      if (!e.at("before").is_null()) {
        DomNode& before = need(e.at("before").get<long long>(), e);
        at = std::find(sib.begin(), sib.end(), &before);
        if (at == sib.end()) throw std::logic_error("headless page: 'before' is not a child: " + e.dump());
      }
      sib.insert(at, &n);
      n.parent_ = &parent;
    } else if (op == "remove") {
      DomNode& n = need(id, e);
      // need() runs first, so an unknown id is reported as unknown rather than hitting this check.
      if (id == 0) throw std::logic_error("headless page: the root cannot be removed");
      detach(n);
      forget(n);
    } else if (op == "listen") {
      DomNode& n = need(id, e);
      std::string ev = e.at("event").get<std::string>();
      // Listening twice keeps one entry; "unlisten" removes it.
      if (!n.listens(ev)) n.events_.push_back(std::move(ev));
    } else if (op == "unlisten") {
      DomNode& n = need(id, e);
      std::string ev = e.at("event").get<std::string>();
      std::erase(n.events_, ev);
    } else {
      throw std::logic_error("headless page: unknown op: " + e.dump());
    }
    // Only ops that applied are logged.
    log_.push_back(std::move(e));
  }
}

// A deque keeps the Evaluation reference valid as more are added. The responder runs before the
// receiver is returned, and any values it sends stay queued for the host.
Receiver<Json> HeadlessPage::eval(const std::string& script) {
  auto [tx, rx] = make_channel<Json>();
  Evaluation& ev = evals_.emplace_back();
  ev.script_ = script;
  ev.page_end_ = std::move(tx);
  if (responder_) responder_(ev);
  return std::move(rx);
}

DomNode* HeadlessPage::node(long long id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// Only nodes attached below the root are seen; made but uninserted nodes are not.
std::vector<DomNode*> HeadlessPage::find_all(const std::function<bool(const DomNode&)>& pred) {
  std::vector<DomNode*> out;
  collect(root_, pred, out);
  return out;
}

DomNode* HeadlessPage::by_id(std::string_view id_attr) {
  auto all = find_all([&](const DomNode& n) { return !n.is_text() && n.attr("id") == id_attr; });
  return all.empty() ? nullptr : all.front();
}

DomNode* HeadlessPage::by_text(std::string_view text) {
  auto matches = [&](const DomNode& n) { return !n.is_text() && trim(n.text_content()) == trim(text); };
  auto all = find_all(matches);
  if (all.empty()) return nullptr;
  // The first match in document order, then down to the innermost element with the text.
  DomNode* n = all.front();
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (DomNode* c : n->children()) {
      if (!matches(*c)) continue;
      n = c;
      deeper = true;
      break;
    }
  }
  return n;
}

std::vector<DomNode*> HeadlessPage::by_tag(std::string_view tag) {
  return find_all([&](const DomNode& n) { return !n.is_text() && n.tag() == tag; });
}

Evaluation* HeadlessPage::find_evaluation(std::string_view fragment) {
  // Searches newest first.
  for (auto it = evals_.rbegin(); it != evals_.rend(); ++it)
    if (it->script_.find(fragment) != std::string::npos) return &*it;
  return nullptr;
}

bool HeadlessPage::dispatch(DomNode* target, std::string_view event, const std::string& value) {
  if (!target) return false;
  if (event == "click") {
    // Only clicks check for disabled controls, and a disabled form control anywhere from the
    // target up blocks the click.
    for (DomNode* n = target; n; n = n->parent_)
      if (!n->is_text_ && is_form_control(n->tag_) && n->has_attr("disabled")) return false;
  }
  // Collect first: a handler may change the document.
  std::vector<long long> listening;
  // Ids are taken before any delivery, ordered from the target up to the root.
  for (DomNode* n = target; n; n = n->parent_)
    if (n->listens(event)) listening.push_back(n->id_);
  for (long long id : listening) deliver(PageEvent{id, std::string(event), value});
  return !listening.empty();
}

bool HeadlessPage::click(DomNode* target) { return dispatch(target, "click", ""); }

bool HeadlessPage::input(DomNode* target, std::string value) {
  if (!target) return false;
  // The value is stored before dispatch, so a handler reading value() sees the new one even when
  // nothing listens.
  std::erase_if(target->props_, [](const auto& p) { return p.first == "value"; });
  target->props_.emplace_back("value", value);
  return dispatch(target, "input", value);
}

bool HeadlessPage::change(DomNode* target, std::string value) {
  if (!target) return false;
  // Same order as input(): value first, then the event.
  std::erase_if(target->props_, [](const auto& p) { return p.first == "value"; });
  target->props_.emplace_back("value", value);
  return dispatch(target, "change", value);
}

bool HeadlessPage::fire(DomNode* target, std::string_view event, std::string value) {
  // No disabled check unless the event is "click".
  return dispatch(target, event, value);
}

}  // namespace ui::headless
