#include "lib/util/timer.hpp"

#include "model/data.hpp"
#include "ui/scope.hpp"

namespace lib::util {

namespace {

void reset_timer(bool running) {
  // Both are found before either is written.
  auto& elapsed = ui::find_context<ui::Signal<model::data::SigElapsed>>();
  auto& timer = ui::find_context<ui::Signal<model::data::SigTimer>>();
  elapsed.set({0});
  timer.set({running});
}

}  // namespace

void start_timer() { reset_timer(true); }

void stop_timer() { reset_timer(false); }

}  // namespace lib::util
