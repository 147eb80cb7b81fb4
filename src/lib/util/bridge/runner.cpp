/*
 * Evaluates BRIDGE_SCRIPT followed by the given script as one page evaluation. It then takes each
 * string the page sends on that evaluation's channel, prints it masked and hands the unmasked text
 * to handle_ipc_message, between two console lines.
 */
#include "lib/util/bridge/runner.hpp"

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/dispatch.hpp"
#include "lib/util/bridge/mask.hpp"
#include "platform/console.hpp"
#include "ui/page.hpp"

namespace lib::util {

ui::Task<> eval_and_handle(std::string script) {
  std::string text;
  text.reserve(BRIDGE_SCRIPT.size() + script.size());
  text.append(BRIDGE_SCRIPT).append(script);
  auto channel = ui::eval_on_page(text);
  while (auto value = co_await channel.recv()) {
    if (!value->is_string()) co_return;
    const auto& message = value->get_ref<const std::string&>();
    platform::console::out_line("Received: " + masked_message(message));
    handle_ipc_message(message);
    platform::console::out_line("After Received");
  }
}

}  // namespace lib::util
