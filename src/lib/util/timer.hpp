// The marking timer shown on the marking screen.
//
//   lib::util::start_timer();   // in a task below the marking screen
//
// Both look model::data::SigElapsed and model::data::SigTimer up from the calling
// component upward (they abort when called from elsewhere), set the seconds to 0,
// then switch the timer on or off.
#pragma once

namespace lib::util {

void start_timer();
void stop_timer();

}  // namespace lib::util
