// Arbitrary texts as page messages: the message reader and the payload readers
// never crash, and a text that does not read changes none of the cells.
#include <iostream>
#include <string>
#include <string_view>

#include "cells.hpp"
#include "lib/util/bridge/dispatch.hpp"
#include "lib/util/bridge/messages.hpp"

namespace {

using namespace lib::util;

bool init() {
  // The dispatcher's console lines would drown the fuzzer's own report on fd 2.
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
  model::data::AppConfig config;
  config.project_folder = "/nonexistent/folder";
  config.api_key = "KEY";
  config.user_email = "a@b.c";
  APP_CONFIG.set(config);
  APP_PROJECT.set(model::data::ProjectFile{});
  return true;
}

// True when the method's payload reads (or the method takes none).
bool payload_reads(const std::string& method, std::string_view text) {
  if (method == "save_email") return read_payload<EmailPayload>(text).ok();
  if (method == "save_api_key") return read_payload<APIKeyPayload>(text).ok();
  if (method == "do_open_project") return read_payload<PathPayload>(text).ok();
  if (method == "do_delete_local") return read_payload<DeletePayload>(text).ok();
  if (method == "do_save_name") return read_payload<SavePayload>(text).ok();
  if (method == "do_manual") return read_payload<ManualPayload>(text).ok();
  return true;
}

// Methods that act without a screen's shared values: the dispatcher may run them here.
bool harmless(const std::string& method) {
  return method != "save_email" && method != "save_api_key" && method != "navigate_main" &&
         method != "do_logout" && method != "do_save_project" && method != "do_back_project" &&
         method != "do_open_project" && method != "do_delete_local" && method != "do_save_name" &&
         method != "do_manual";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static bool ready = init();
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = *APP_CONFIG.get()->read();
  const auto project = *APP_PROJECT.get()->read();

  auto incoming = model::json::read<Incoming>(text);
  const bool runs = !incoming || harmless(incoming->method_name) || !payload_reads(incoming->method_name, text);
  if (!runs) return 0;
  handle_ipc_message(text);
  if (!(*APP_CONFIG.get()->read() == config) || !(*APP_PROJECT.get()->read() == project)) __builtin_trap();
  return 0;
}
