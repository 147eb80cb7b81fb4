// The renderer: mounts a root component into a ui::Page and keeps the page in step.
//
//   ui::headless::HeadlessPage page;          // or the web view's page
//   ui::Renderer app(page, ui::component(root));   // first render, edits applied
//   ...                                      // signal writes re-render on the next
//   ui::flush();                              // main-loop turn, or at once here
//
// Writes mark their readers dirty; one render pass per main-loop turn renders every
// dirty component (parents first), sends the edits of the pass to the page in one
// apply(), then runs the effects that were queued, in creation order.
//
// The diff: among siblings, a child with a key is matched with the old child of the
// same key (wherever it moved), and the children without a key are matched in order
// among themselves, so a header row or an empty-list text beside keyed rows keeps
// the keys working. A node of another kind, tag, component or key is replaced. A
// component is skipped whole when the parent renders it with equal props and none
// of its own signals changed: no render, no edit, not even a form field's value.
// An attribute is written only when its value differs from the last render (so a
// change a page script made survives until the rendered value changes); a property
// (op "prop", a form field's value) is written at every render of its element;
// text, listeners and attributes are diffed separately. Page events reach the
// listener of their node with the rendering component as the current scope.
//
// A new element with a long list of children that the main-loop pass's slice
// cannot hold gets the rest in later turns, away from the document, and goes
// into its page parent once complete: the page lays it out once, and the window
// keeps answering meanwhile. A render that reaches it first completes it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <span>

#include "ui/node.hpp"
#include "ui/page.hpp"
#include "ui/queue.hpp"
#include "ui/scope.hpp"

namespace ui {

namespace detail {
struct Mounted;
class RenderObserver;
}  // namespace detail

class Renderer final : private detail::EditSink {
 public:
  // Mounts root under the page node `container` (0: the page's root element),
  // appending after what is there. The first render happens here.
  Renderer(Page& page, Node root, long long container = 0);
  // Removes what it rendered from the page and unmounts every scope.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  Page& page() { return page_; }

  // The edits sent to the page so far (count of operations), for tests and benchmarks.
  std::size_t edits_sent() const { return edits_sent_; }

 private:
  friend class detail::RenderObserver;
  using MountedPtr = std::unique_ptr<detail::Mounted>;

  MountedPtr create(Node&& n, detail::Mounted* parent, Scope* owner);
  void reconcile(MountedPtr& slot, Node&& n, long long dom_parent, long long anchor, Scope* owner);
  void reconcile_children(detail::Mounted& m, Nodes&& nodes, long long dom_parent,
                          long long anchor, Scope* owner);
  void place_children(detail::Mounted& m, Nodes&& nodes, std::span<const std::size_t> match,
                      long long dom_parent, long long anchor, Scope* owner);
  void diff_element(detail::Mounted& m, Node&& n, Scope* owner);
  void diff_listeners(detail::Mounted& m, Listeners&& next);
  Node render_component(detail::Mounted& m);
  void rerender(detail::Mounted& m);
  void insert_dom(detail::Mounted& m, long long dom_parent, long long before);
  void remove_dom(detail::Mounted& m);
  void unmount(detail::Mounted& m);
  long long dom_parent_of(const detail::Mounted& m) const;
  long long anchor_after(const detail::Mounted& m) const;
  void on_event(const PageEvent& ev);
  void defer_children(detail::Mounted& m, Nodes&& nodes, std::size_t next, Scope* owner);
  bool build_more(detail::Mounted& m, bool sliced);
  void build_rest(detail::Mounted& m);
  bool continue_builds() override;

  // edit buffer
  void op_begin(const char* op, long long id);
  void field(const char* name, std::string_view value);
  void node_field(const char* name, long long id);  // a node id, or null for none
  void op_end();
  void send_props(long long id, const Attrs& props);
  void send_edits() override;

  Page& page_;
  long long container_;
  long long next_id_ = 1;
  std::string edits_;
  std::size_t pending_ops_ = 0;
  std::size_t edits_sent_ = 0;
  std::unordered_map<long long, detail::Mounted*> listened_;
  std::vector<detail::Mounted*> unbuilt_;  // elements still being built, oldest first
  MountedPtr root_;
};

}  // namespace ui
