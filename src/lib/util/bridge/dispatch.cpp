// Stand-in dispatcher until the methods are wired to their operations: every
// method is reported as unknown.
#include "lib/util/bridge/dispatch.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

namespace lib::util {

void handle_ipc_message(std::string_view message) {
  auto incoming = nlohmann::json::parse(message, nullptr, false);
  const nlohmann::json* name = nullptr;
  if (incoming.is_object() && incoming.contains("method_name") && incoming.contains("payload")) {
    name = &incoming["method_name"];
  } else if (incoming.is_array() && incoming.size() == 2) {
    name = &incoming[0];
  }
  if (!name || !name->is_string()) {
    std::cerr << "Valid Syscall: not a page message" << std::endl;
    return;
  }
  std::cout << "Unknown IPC method: " << name->get_ref<const std::string&>() << std::endl;
}

}  // namespace lib::util
