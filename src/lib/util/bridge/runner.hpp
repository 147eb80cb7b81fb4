// Running a script of the program in the page and handling what it sends back.
//
//   scope.spawn(lib::util::eval_and_handle(" askLogout(); "));
//
// The script runs after BRIDGE_SCRIPT in one evaluation; every text the page
// sends on that evaluation's channel (a dialog's answer, even minutes later) goes
// to handle_ipc_message, one at a time, until the channel ends. Spawn it as a
// task of the component that shows the dialog: the dispatcher looks that
// component's shared values up, and leaving the screen drops the wait.
#pragma once

#include <string>
#include <string_view>

#include "lib/util/bridge/mask.hpp"  // the "Received: " line is masked
#include "ui/task.hpp"

namespace lib::util {

// Ends quietly when the channel ends or the page sends anything but a string.
ui::Task<> eval_and_handle(std::string script);

}  // namespace lib::util
