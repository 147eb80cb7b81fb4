// Application > Quit and the window's close.
//
//   platform::gui::set_quit_handler(root::quit_or_ask);   // once the window is open
//
// Both end the program at once, unless the marking table shows something unsaved
// (lib::util::something_unsaved): then the page asks first, and only its
// confirmation ends the program; its cancel keeps the window. A second Quit while
// the question is out, or a page that does not show it, ends the program at once,
// so the window can always be closed. Nothing is written at stop.
#pragma once

#include <chrono>

namespace root {

void quit_or_ask();

// How long the page has to say that it shows the question.
inline constexpr std::chrono::milliseconds QUIT_QUESTION_SHOWN_WITHIN{2000};

}  // namespace root
