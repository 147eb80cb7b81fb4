#include "ui/queue.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ui/loop.hpp"

namespace ui {

namespace detail {

namespace {

// Render passes in one flush before giving up on renders that keep writing the
// signals they read.
constexpr int kMaxSettleRounds = 100;
// The host's share of one main-loop turn: short enough that input and redraws
// wait little, long enough that a turn's overhead stays small.
constexpr auto kSlice = std::chrono::milliseconds(40);

using Clock = std::chrono::steady_clock;

struct Queue {
  std::vector<std::weak_ptr<QueuedRender>> dirty;
  std::vector<std::weak_ptr<Reaction>> reactions;
  std::vector<EditSink*> sinks;
  bool posted = false;
  bool build_posted = false;
  bool flushing = false;
  Clock::time_point slice_end = Clock::time_point::max();
};

Queue& queue() {
  static Queue* q = new Queue();  // never destroyed: outlives static renderers
  return *q;
}

void run_pass();

// A pass of the main loop, within its slice.
void sliced_pass(bool builds) {
  Queue& q = queue();
  if (q.flushing) return;
  q.slice_end = Clock::now() + kSlice;
  bool more = false;
  if (builds) {
    for (std::size_t i = 0; i < q.sinks.size(); ++i) more = q.sinks[i]->continue_builds() || more;
  }
  run_pass();
  q.slice_end = Clock::time_point::max();
  if (more) queue_build_turn();
}

void schedule() {
  Queue& q = queue();
  if (q.posted) return;
  q.posted = true;
  post_main([] {
    queue().posted = false;
    sliced_pass(false);
  });
}

void send_all_edits() {
  for (EditSink* sink : queue().sinks) sink->send_edits();
}

}  // namespace

void QueuedRender::invalidate() {
  if (dirty) return;
  dirty = true;
  queue().dirty.push_back(std::static_pointer_cast<QueuedRender>(shared_from_this()));
  schedule();
}

void Reaction::invalidate() {
  if (queued) return;
  queued = true;
  queue().reactions.push_back(std::static_pointer_cast<Reaction>(shared_from_this()));
  schedule();
}

void queue_reaction(const std::shared_ptr<Reaction>& r) { r->invalidate(); }

bool slice_over() {
  const Queue& q = queue();
  return q.slice_end != Clock::time_point::max() && Clock::now() >= q.slice_end;
}

void queue_build_turn() {
  Queue& q = queue();
  if (q.build_posted) return;
  q.build_posted = true;
  post_main_idle([] {
    queue().build_posted = false;
    sliced_pass(true);
  });
}

void add_edit_sink(EditSink* sink) { queue().sinks.push_back(sink); }

void remove_edit_sink(EditSink* sink) {
  auto& sinks = queue().sinks;
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

namespace {

void run_pass() {
  auto& q = queue();
  if (q.flushing) return;
  struct Flushing {
    bool& flag;
    explicit Flushing(bool& f) : flag(f) { flag = true; }
    ~Flushing() { flag = false; }  // also when a render throws
  } flushing(q.flushing);
  // Renders may dirty more components (a render that writes a signal); settle them,
  // but never loop for ever.
  for (int round = 0; round < kMaxSettleRounds && !q.dirty.empty(); ++round) {
    auto dirty = std::move(q.dirty);
    q.dirty.clear();
    std::vector<std::shared_ptr<QueuedRender>> live;
    live.reserve(dirty.size());
    for (auto& w : dirty)
      if (auto o = w.lock()) live.push_back(std::move(o));
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a->depth() < b->depth(); });
    for (auto& o : live) {
      // A parent's render in this pass may have rendered (or unmounted) it already.
      if (o->dirty && o.use_count() > 1) o->render();
    }
    if (round == kMaxSettleRounds - 1 && !q.dirty.empty())
      std::fprintf(stdout, "ui: renders keep writing signals they read\n");
  }
  send_all_edits();

  auto reactions = std::move(q.reactions);
  q.reactions.clear();
  std::vector<std::shared_ptr<Reaction>> live;
  for (auto& w : reactions)
    if (auto x = w.lock()) live.push_back(std::move(x));
  std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a->seq() < b->seq(); });
  for (auto& x : live) {
    if (!x->queued || !x->scope_alive()) continue;  // its scope went in the meantime
    x->queued = false;
    x->run();
  }
  // Edits made by effects (rare: an effect that renders nothing but spawns) go now.
  send_all_edits();
}

}  // namespace

}  // namespace detail

void flush() {
  auto& q = detail::queue();
  if (q.flushing) return;
  for (std::size_t i = 0; i < q.sinks.size(); ++i) q.sinks[i]->continue_builds();
  detail::run_pass();
}

}  // namespace ui
