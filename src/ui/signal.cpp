#include "ui/signal.hpp"

#include <algorithm>

namespace ui {

namespace {
thread_local Observer* t_observer = nullptr;
}

Observer* current_observer() { return t_observer; }

ObserverGuard::ObserverGuard(Observer* observer) : prev_(t_observer) {
  if (observer) ++observer->runs_;
  t_observer = observer;
}
ObserverGuard::~ObserverGuard() { t_observer = prev_; }

namespace detail {

void SignalCore::track() {
  Observer* o = t_observer;
  if (!o) return;
  for (auto& s : subs_) {
    if (s.raw != o) continue;
    // The same address may belong to a newer observer than the one recorded.
    if (s.weak.expired()) {
      s.weak = o->weak_from_this();
    }
    s.run = o->run_count();
    return;
  }
  if (subs_.size() >= prune_at_) {
    // Readers that are gone (screens left long ago) would otherwise pile up
    // until the next write.
    std::erase_if(subs_, [](const Sub& s) { return s.weak.expired(); });
    prune_at_ = std::max<std::size_t>(8, subs_.size() * 2);
  }
  subs_.push_back({o, o->weak_from_this(), o->run_count()});
}

void SignalCore::notify() {
  auto subs = std::move(subs_);
  subs_.clear();
  for (auto& s : subs) {
    auto o = s.weak.lock();
    if (!o || o->run_count() != s.run) continue;  // gone, or ran again without reading us
    subs_.push_back(s);
    o->invalidate();
  }
}

}  // namespace detail
}  // namespace ui
