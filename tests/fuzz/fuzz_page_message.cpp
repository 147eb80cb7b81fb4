// Arbitrary texts through the dispatcher's reading step (the message and its
// payload record): no crash, and no change to the cells, whatever the text.
#include <iostream>
#include <string_view>

#include "cells.hpp"
#include "lib/util/bridge/dispatch.hpp"

namespace {

bool init() {
  // The reading step's console lines would drown the fuzzer's own report on fd 2.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static bool ready = init();
  (void)ready;
  const auto config = *APP_CONFIG.get()->read();
  const auto project = *APP_PROJECT.get()->read();
  (void)lib::util::read_page_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!(*APP_CONFIG.get()->read() == config) || !(*APP_PROJECT.get()->read() == project)) __builtin_trap();
  return 0;
}
