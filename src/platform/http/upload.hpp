// A streamed multipart POST on a client of its own (blocking; run it on a worker
// thread). The file part has no declared length, so the body goes out chunked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/http/client.hpp"

namespace platform::http {

struct StreamedForm {
  std::string text_name;   // first part: a text field with no content type
  std::string text_value;
  std::string file_name;   // second part: the streamed file, with no content type either
  std::string file_filename;
  // Fills at most `max` bytes; returns the count, 0 at the end, or -1 on a read error.
  std::function<long(char* buffer, std::size_t max)> read;
  // Asked from the transfer's thread while it runs (also while nothing moves, about
  // once a second); true ends the transfer as a failed send.
  std::function<bool()> stopped;
};

// Chunks the file part is read in, at most.
inline constexpr std::size_t kUploadChunk = 4096;

// Sends the form and returns the reply status (the body is not read), or the
// transport error when no reply arrives (also when `stopped` ended the transfer).
Result<long> post_streamed_form(const std::string& url, const std::vector<Header>& headers, StreamedForm form);

// The standard reason phrase of an HTTP status ("Internal Server Error"); empty when unknown.
std::string reason_phrase(long status);

}  // namespace platform::http
