// Shared by the upload benchmarks: the 20 MiB document, the curl command that
// uploads it to the stand-in as a multipart form, and the median of runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "measure.hpp"
#include "support/standin/standin.hpp"

namespace upload_bench {

using Clock = std::chrono::steady_clock;
inline constexpr std::uint64_t kSize = 20ull * 1024 * 1024;

// A 20 MiB file of varied bytes in the temporary folder.
inline std::filesystem::path make_document(const std::string& name) {
  auto file = std::filesystem::temp_directory_path() / name;
  std::ofstream out(file, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
  for (std::uint64_t i = 0; i < kSize / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return file;
}

// Seconds that `curl -F` takes to upload the file to the stand-in. Like the
// program, it sends no "Expect: 100-continue", which the stand-in answers with 417.
inline double curl_seconds(const standin::Server& server, const std::filesystem::path& file) {
  std::string cmd = "curl -sS -o /dev/null --cacert '" + standin::Server::ca_file() + "' -H 'Expect:' -H 'x-api-key: " +
                    standin::kValidKey + "' -F 'payload={\"sid\":\"SUB_1\"}' -F 'file=@" + file.string() + "' " +
                    server.base_url() + "/api/upload";
  auto start = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(2);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::median;

inline double mib_per_second(double seconds) { return static_cast<double>(kSize) / (1024.0 * 1024.0) / seconds; }

}  // namespace upload_bench
