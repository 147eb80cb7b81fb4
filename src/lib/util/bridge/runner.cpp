#include "lib/util/bridge/runner.hpp"

#include <nlohmann/json.hpp>

#include <iostream>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/dispatch.hpp"
#include "ui/page.hpp"

namespace lib::util {

namespace {

using Json = nlohmann::ordered_json;

void mask_texts(Json& value, bool& changed) {
  if (value.is_string()) {
    value = API_KEY_MASK;
    changed = true;
    return;
  }
  if (!value.is_structured()) return;  // a number or a flag iterates as itself
  for (auto& item : value) mask_texts(item, changed);
}

void mask_key_members(Json& value, bool& changed) {
  if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (key == "api_key" && !member.is_null()) {
        member = API_KEY_MASK;
        changed = true;
      } else {
        mask_key_members(member, changed);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) mask_key_members(item, changed);
  }
}

// The payload of a page message in object or array form, or null.
Json* payload_of_key_message(Json& message) {
  if (message.is_object()) {
    auto name = message.find("method_name");
    auto payload = message.find("payload");
    if (name != message.end() && payload != message.end() && *name == "save_api_key") return &*payload;
  } else if (message.is_array() && message.size() == 2 && message[0] == "save_api_key") {
    return &message[1];
  }
  return nullptr;
}

}  // namespace

std::string masked_message(std::string_view message) {
  auto parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded()) {
    // Unreadable: show nothing from the first mention of a key on.
    auto at = message.find("api_key");
    if (at == std::string_view::npos) return std::string(message);
    return std::string(message.substr(0, at)) + std::string(API_KEY_MASK);
  }
  bool changed = false;
  if (Json* payload = payload_of_key_message(parsed)) mask_texts(*payload, changed);
  mask_key_members(parsed, changed);
  if (!changed) return std::string(message);
  return parsed.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ui::Task<> eval_and_handle(std::string script) {
  std::string text;
  text.reserve(BRIDGE_SCRIPT.size() + script.size());
  text.append(BRIDGE_SCRIPT).append(script);
  auto channel = ui::eval_on_page(text);
  while (auto value = co_await channel.recv()) {
    if (!value->is_string()) co_return;
    const auto& message = value->get_ref<const std::string&>();
    std::cout << "Received: " << masked_message(message) << std::endl;
    handle_ipc_message(message);
    std::cout << "After Received" << std::endl;
  }
}

}  // namespace lib::util
