// Files in tests: the whole content of one, as its bytes are; a write made to fail.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace support {

// Empty when the file cannot be read.
inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A non-empty folder where a file would go: writing or renaming a file onto it
// fails, also for root, whom file permissions do not stop.
inline std::filesystem::path folder_at(const std::filesystem::path& target) {
  std::filesystem::create_directories(target / "keep");
  return target;
}

}  // namespace support
