// Upload of one document with progress.
//
//   auto rx = lib::util::upload_with_progress(path, service_url("/api/upload"), key, payload);
//   while (auto pair = co_await rx.recv()) { auto [sent, total] = *pair; ... }
//
// The transfer runs on a worker thread with a client of its own; dropping the
// receiver only discards the pairs. A caller that must be able to stop it passes an
// UploadStop and calls request() on it:
//
//   lib::util::UploadStop stop;
//   auto rx = lib::util::upload_with_progress(path, url, key, payload, stop);
//   stop.request();   // the transfer ends within about a second, as a failed send
//
// Outcome pairs: (0, 0) when the file cannot be opened or measured, (0, total) when
// the request fails (or was stopped) or the reply status is outside 200 to 299,
// (total, total) on a 2xx reply.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ui/channel.hpp"

namespace lib::util {

using UploadProgress = std::pair<std::uint64_t, std::uint64_t>;  // (bytes sent, total bytes)

// A stop request shared between the caller (main thread) and its transfer; copies
// share one flag.
class UploadStop {
 public:
  void request() const { flag_->store(true, std::memory_order_relaxed); }
  bool requested() const { return flag_->load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

ui::Receiver<UploadProgress> upload_with_progress(std::filesystem::path path, std::string url, std::string api_key,
                                                  nlohmann::json payload, UploadStop stop = {});

// The file part's name: the path's last component when it is valid UTF-8, else "file.bin".
std::string upload_file_name(const std::filesystem::path& path);

}  // namespace lib::util
