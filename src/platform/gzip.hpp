// gzip streams (zlib): one member, header 1f 8b 08 00 00 00 00 00 02 ff
// (no name, time 0, maximum compression, unknown system), deflate level 9.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.hpp"

namespace platform {

// Failures of the two stages are told apart: feeding the data, or ending the stream.
struct GzipError {
  enum Stage { Write, Finish } stage;
  std::string message;
};

struct Gzipped {
  std::vector<unsigned char> bytes;
  std::optional<GzipError> error;
};

Gzipped gzip_compress(std::string_view data);

// The data of the first member; an error when the stream is not gzip, is
// damaged or ends early.
Expected<std::string> gzip_decompress(std::span<const unsigned char> stream);

}  // namespace platform
