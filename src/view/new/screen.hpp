// The marking screen: the open project's reference, the submissions table, the
// marking toolbar with its runs, the timer box and the loading overlay.
//
//   ui::component(view::new_::TabNew)                    // the route "/tab_new"
//   ui::spawn_owned<view::new_::MarkingTasks>(task);      // from a handler below it
//
// The screen provides SigRefSaved, SigClassPicked, the submissions list
// (lib::util::SubmissionsSignal), SigTimer and SigElapsed to everything below it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/util/service/records.hpp"
#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/node.hpp"
#include "ui/signal.hpp"

namespace view::new_ {

// Tag of the tasks the screen owns: started from a row or a block, they outlive it.
struct MarkingTasks {};

// The screen's signals, in the order they are made. Parts of the screen take them
// as props: the handles never change, so a part renders again only when a signal
// it reads does.
struct ScreenSignals {
  ui::Signal<model::data::SigRefSaved> ref_saved;
  ui::Signal<model::data::SigClassPicked> class_picked;
  lib::util::SubmissionsSignal list;
  ui::Signal<model::data::SigShowLoading> loading;
  ui::Signal<std::string> loading_message;
  ui::Signal<std::string> class_id;
  ui::Signal<std::string> ass_id;
  ui::Signal<std::string> class_name;
  ui::Signal<std::string> ass_name;
  ui::Signal<std::vector<lib::util::ClassItem>> classes;
  ui::Signal<std::vector<lib::util::AssItem>> assessments;
  ui::Signal<model::data::SigTimer> timer;
  ui::Signal<model::data::SigElapsed> elapsed;

  bool operator==(const ScreenSignals&) const = default;
};

ui::Node TabNew();

struct TimerProps {
  std::uint64_t seconds = 0;
  bool operator==(const TimerProps&) const = default;
};
ui::Node TimerDisplay(const TimerProps& props);

// "M:SS": whole minutes, then the seconds with two digits (7385 -> "123:05").
std::string timer_text(std::uint64_t seconds);

// id without prefix when it begins with exactly that prefix, else id whole.
std::string without_prefix(std::string_view id, std::string_view prefix);

}  // namespace view::new_
