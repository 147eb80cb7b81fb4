// The page-to-host message dispatcher: every text a page script sends back on an
// evaluation's channel (the compact JSON {"method_name": name, "payload": object})
// is handed to it, inside the task that evaluated the script.
//
//   lib::util::handle_ipc_message(R"({"method_name":"do_logout","payload":{}})");
//
// Each text is parsed once: its payload is kept as the parser's events and read
// as the method's record from those.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/util/bridge/messages.hpp"

namespace lib::util {

void handle_ipc_message(std::string_view message);

// A method's payload record (std::monostate for the methods that take none).
using PagePayload =
    std::variant<std::monostate, EmailPayload, APIKeyPayload, PathPayload, DeletePayload, SavePayload, ManualPayload>;

// A page message read for dispatch: the method and its payload record.
struct PageMessage {
  std::string method;
  PagePayload payload;
};

// The dispatcher's reading step: reads the message and the method's payload,
// printing the "Incoming " line and every reading failure. Touches no state.
std::optional<PageMessage> read_page_message(std::string_view message);

}  // namespace lib::util
