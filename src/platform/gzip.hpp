// gzip streams (zlib): one member, header 1f 8b 08 00 00 00 00 00 02 ff
// (no name, time 0, maximum compression, unknown system), deflate level 9.
#pragma once

#include <optional>
#include <span>
#include <streambuf>
#include <vector>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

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

// The data of the first member of a gzip stream, inflated piece by piece as a
// reader takes it, so that no buffer of the whole data is needed.
class GunzipBuf : public std::streambuf {
 public:
  explicit GunzipBuf(std::span<const unsigned char> stream);
  GunzipBuf(const GunzipBuf&) = delete;
  GunzipBuf& operator=(const GunzipBuf&) = delete;
  ~GunzipBuf() override;

  // Inflates what the reader left and checks the trailer: true when the whole
  // member was sound. Otherwise error() says why.
  bool finish();
  const std::string& error() const { return error_; }

 protected:
  int_type underflow() override;

 private:
  z_stream z_{};
  bool open_ = false;
  bool ended_ = false;
  std::span<const unsigned char> rest_;
  std::string error_;
  std::vector<char> buffer_;
};

// The data of the first member; an error when the stream is not gzip, is
// damaged or ends early.
Expected<std::string> gzip_decompress(std::span<const unsigned char> stream);

}  // namespace platform
