// The page-to-host message dispatcher: every text a page script sends back on an
// evaluation's channel (the compact JSON {"method_name": name, "payload": object})
// is handed to it, inside the task that evaluated the script.
#pragma once

#include <string_view>

namespace lib::util {

void handle_ipc_message(std::string_view message);

}  // namespace lib::util
