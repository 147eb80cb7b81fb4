/*
 * Wakes a waiting task once, on a later main-loop turn, when its work finishes or its stop signal
 * reads true.
 */
#include "lib/util/stop_wait.hpp"

namespace lib::util {

void Wake::fire() {
  if (fired_) return;
  fired_ = true;
  if (!waiter_.handle) return;
  // The weak pointer lets a wake that is destroyed before this turn skip the resumption.
  ui::post_main([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->waiter_.handle) return;  // the waiting task is gone
    std::exchange(self->waiter_, {}).resume();
  });
}

void StopWatch::invalidate() {
  if (!stopped_()) return;
  if (auto wake = wake_.lock()) wake->fire();
}

}  // namespace lib::util
