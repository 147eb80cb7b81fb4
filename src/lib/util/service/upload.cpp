/*
 * Uploads one file as a streamed multipart form on a detached worker thread and reports (sent,
 * total) pairs through a channel. transfer opens and measures the file, then gives
 * post_streamed_form a read callback and a stop callback. The read callback pulls chunks and sends
 * a progress pair after each one; the stop callback reads the shared UploadStop flag. Each exit
 * from transfer sends a final outcome pair, so the last pair received is the result.
 */
#include "lib/util/service/upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <thread>

#include "lib/util/service/client.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/http/upload.hpp"
#include "platform/text.hpp"

namespace lib::util {

namespace {

std::string system_message(int err) { return std::error_code(err, std::system_category()).message(); }

// Closes the descriptor on every return from transfer.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

void transfer(ui::Sender<UploadProgress> tx, std::filesystem::path path, std::string url, std::string api_key,
              nlohmann::json payload, UploadStop stop) {
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    // errno is saved before the send and the console output, either of which may overwrite it.
    int err = errno;
    tx.send({0, 0});
    platform::console::err_line("open error: " + system_message(err));
    return;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    int err = errno;
    tx.send({0, 0});
    platform::console::err_line("metadata error: " + system_message(err));
    return;
  }
  // Taken once before sending, so every progress pair reports the same total.
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);

  std::uint64_t sent = 0;
  platform::http::StreamedForm form;
  // Captures file and sent by reference; this holds because post_streamed_form returns its status
  // before transfer does.
  form.read = [&](char* buffer, std::size_t max) -> long {
    ssize_t got;
    do {
      got = ::read(file.fd, buffer, max);
    } while (got < 0 && errno == EINTR);
    // Returns -1 for a read error and 0 at end of file; neither sends a progress pair.
    if (got <= 0) return got < 0 ? -1 : 0;
    auto n = static_cast<std::uint64_t>(got);
    // Saturating add: sent stops at the largest uint64 instead of wrapping.
    sent = n > std::numeric_limits<std::uint64_t>::max() - sent ? std::numeric_limits<std::uint64_t>::max() : sent + n;
    tx.send({sent, total});  // ignored once the receiver is gone
    return static_cast<long>(got);
  };

  auto text = detail::compact_json(payload);
  if (!text) {
    platform::console::err_line("failed to serialize payload: " + text.error().detail);
    tx.send({0, total});
    return;
  }
  form.text_name = "payload";
  form.text_value = std::move(*text);
  form.file_name = "file";
  form.file_filename = upload_file_name(path);
  // Captures a copy of stop, which shares the caller's flag.
  form.stopped = [stop] { return stop.requested(); };

  auto status = platform::http::post_streamed_form(url, {{"x-api-key", api_key, true}}, std::move(form));
  if (!status) {
    platform::console::err_line("upload error: " + status.error().detail);
    tx.send({0, total});
    return;
  }
  // Example: status 204 sends (total, total); status 413 prints "server responded: 413" and its
  // reason phrase, then sends (0, total).
  if (*status >= 200 && *status <= 299) {
    tx.send({total, total});
    return;
  }
  std::string phrase = platform::http::reason_phrase(*status);
  platform::console::err_line("server responded: " + std::to_string(*status) + (phrase.empty() ? "" : " " + phrase));
  tx.send({0, total});
}

}  // namespace

std::string upload_file_name(const std::filesystem::path& path) {
  return platform::last_name_text(path.native()).value_or("file.bin");
}

ui::Receiver<UploadProgress> upload_with_progress(std::filesystem::path path, std::string url, std::string api_key,
                                                  nlohmann::json payload, UploadStop stop) {
  auto [tx, rx] = ui::make_channel<UploadProgress>();
  // The thread owns its moved arguments and is detached, so it outlives the caller; dropping the
  // receiver does not stop it.
  std::thread(transfer, std::move(tx), std::move(path), std::move(url), std::move(api_key), std::move(payload),
              std::move(stop))
      .detach();
  return std::move(rx);
}

}  // namespace lib::util
