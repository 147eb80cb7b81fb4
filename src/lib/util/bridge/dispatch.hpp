// The page-to-host message dispatcher: every text a page script sends back on an
// evaluation's channel (the compact JSON {"method_name": name, "payload": object})
// is handed to it, inside the task that evaluated the script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/util/bridge/messages.hpp"

namespace lib::util {

void handle_ipc_message(std::string_view message);

// A page message read for dispatch: the method and, for the methods that take
// one, its payload record (std::monostate for the others).
struct PageMessage {
  std::string method;
  std::variant<std::monostate, EmailPayload, APIKeyPayload, PathPayload, DeletePayload, SavePayload,
               ManualPayload>
      payload;
};

// The dispatcher's reading step: reads the message and the method's payload,
// printing the "Incoming " line and every reading failure. Touches no state.
std::optional<PageMessage> read_page_message(std::string_view message);

}  // namespace lib::util
