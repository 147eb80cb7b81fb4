// Upload of one document with progress.
//
//   auto rx = lib::util::upload_with_progress(path, service_url("/api/upload"), key, payload);
//   while (auto pair = co_await rx.recv()) { auto [sent, total] = *pair; ... }
//
// The transfer runs on a worker thread with a client of its own and cannot be stopped;
// dropping the receiver only discards the pairs. Outcome pairs: (0, 0) when the file
// cannot be opened or measured, (0, total) when the request fails or the reply status
// is outside 200 to 299, (total, total) on a 2xx reply.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "ui/channel.hpp"

namespace lib::util {

using UploadProgress = std::pair<std::uint64_t, std::uint64_t>;  // (bytes sent, total bytes)

ui::Receiver<UploadProgress> upload_with_progress(std::filesystem::path path, std::string url, std::string api_key,
                                                  nlohmann::json payload);

// The file part's name: the path's last component when it is valid UTF-8, else "file.bin".
std::string upload_file_name(const std::filesystem::path& path);

}  // namespace lib::util
