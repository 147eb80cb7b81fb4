// Arbitrary texts through the dispatcher's reading step (the message and its
// payload record): no crash, and no change to the cells, whatever the text.
#include <string_view>

#include "cells.hpp"
#include "fuzz_support.hpp"
#include "lib/util/bridge/dispatch.hpp"
#include "lib/util/bridge/mask.hpp"

namespace {

bool init() {
  model::data::AppConfig config;
  config.project_folder = "/nonexistent/folder";
  config.api_key = "KEY";
  config.user_email = "a@b.c";
  APP_CONFIG.set(config);
  APP_PROJECT.set(model::data::ProjectFile{});
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static const bool ready = init();
  (void)ready;  // the cells are filled once
  fuzz::quiet_console();
  const auto config = *APP_CONFIG.get()->read();
  const auto project = *APP_PROJECT.get()->read();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lib::util::read_page_message(text);
  // The console mask takes any text, however damaged.
  (void)lib::util::masked_message(text);
  if (!(*APP_CONFIG.get()->read() == config) || !(*APP_PROJECT.get()->read() == project)) __builtin_trap();
  return 0;
}
