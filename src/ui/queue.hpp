// The render queue: the components waiting to render again, the work that runs
// after a render pass (effects, resource starts) and the renderers whose edits the
// pass sends.
//
//   class Row final : public ui::detail::QueuedRender { ... void render() override; };
//   signal.set(v);   // a reader's invalidate() queues it and asks for a pass
//   ui::flush();     // the pass now instead of at the next main-loop turn
//
// One pass per main-loop turn renders every queued component (shallow ones first),
// sends each renderer's edits in one go, then runs the queued reactions in the
// order they were made.
//
// A pass of the main loop has a time slice, so that the window keeps answering:
// a long list of new children that the slice cannot hold is built on in later
// turns (slice_over), away from the document, and attached once complete. An
// explicit flush() has no slice: everything, also what earlier passes left to
// build, is done when it returns.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/signal.hpp"

namespace ui {

class Scope;

namespace detail {

// A component's render waiting for the next pass.
class QueuedRender : public Observer {
 public:
  explicit QueuedRender(unsigned depth) : depth_(depth) {}
  unsigned depth() const { return depth_; }
  void invalidate() override;  // queue a render in the next pass
  // Renders again; the pass calls it only while dirty.
  virtual void render() = 0;
  bool dirty = false;

 private:
  unsigned depth_;
};

// Work that runs after a render pass, in creation order: effects, resource starts.
class Reaction : public Observer {
 public:
  explicit Reaction(Scope* scope);
  Scope* scope() const { return scope_; }
  bool scope_alive() const { return !alive_.expired(); }
  std::uint64_t seq() const { return seq_; }
  virtual void run() = 0;
  void invalidate() override;  // queue a run after the next render pass
  bool queued = false;

 private:
  Scope* scope_;
  std::weak_ptr<const bool> alive_;
  std::uint64_t seq_;
};

void queue_reaction(const std::shared_ptr<Reaction>& r);

// True once the pass running now has used its slice (never in an explicit flush).
bool slice_over();

// Where a pass sends its edits: one per renderer, in the order they were added.
class EditSink {
 public:
  virtual void send_edits() = 0;
  // Goes on building what earlier passes left, until done or the slice is over;
  // true while some is left.
  virtual bool continue_builds() = 0;

 protected:
  ~EditSink() = default;
};
void add_edit_sink(EditSink* sink);
void remove_edit_sink(EditSink* sink);
// Asks for a later turn (after pending events and redraws) that goes on building.
void queue_build_turn();

}  // namespace detail

// Runs the pending render pass (and its effects) now instead of at the next turn.
void flush();

}  // namespace ui
