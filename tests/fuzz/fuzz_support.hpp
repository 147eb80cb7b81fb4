// Shared set-up of the fuzz targets: console lines go nowhere, files go to a
// private temporary folder.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

namespace fuzz {

inline std::filesystem::path scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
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
