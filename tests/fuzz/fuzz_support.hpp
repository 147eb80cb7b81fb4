// Shared set-up of the fuzz targets: console lines go to a sink (they would
// drown the fuzzer's own report on fd 2), files go to a private temporary folder.
//
//   fuzz::quiet_console();   // at the start of every input: empties the sink
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace fuzz {

inline void quiet_console() {
  static std::string sink;
  static const bool capturing = [] {
    platform::console::capture_for_tests(&sink, &sink);
    return true;
  }();
  (void)capturing;  // set once; the sink is emptied on every call
  sink.clear();
}

inline std::filesystem::path scratch_dir() {
  static const std::filesystem::path dir = [] {
    char templ[] = "/tmp/brisklet-fuzz-XXXXXX";
    const char* made = mkdtemp(templ);
    if (made == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::filesystem::path(made);
  }();
  return dir;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz
