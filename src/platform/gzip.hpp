// gzip streams (zlib): one member, header 1f 8b 08 00 00 00 00 00 02 ff
// (no name, time 0, maximum compression, unknown system), deflate level 9.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <thread>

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

// The same member, deflated on a worker thread while the data is still being
// written, so that producing the data and deflating it overlap. The bytes are
// those gzip_compress gives for all the data written.
class GzipWriter {
 public:
  GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;
  // Without finish(): stops the worker and drops the member.
  ~GzipWriter();

  void write(std::string_view data);
  // The whole member; call once, last.
  Gzipped finish();

  static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

 private:
  void hand_over(bool last);

  struct Queue;
  std::unique_ptr<Queue> queue_;
  std::thread worker_;
  std::string pending_;
};

// The data of the first member of a gzip stream, inflated piece by piece as a
// reader takes it, so that no buffer of the whole data is needed. A worker
// thread inflates ahead of the reader into a small ring of chunks, so that
// inflating and reading overlap; the ring bounds the memory.
class GunzipBuf {
 public:
  explicit GunzipBuf(std::span<const unsigned char> stream);
  GunzipBuf(const GunzipBuf&) = delete;
  GunzipBuf& operator=(const GunzipBuf&) = delete;
  // Stops the worker wherever it is and waits for it.
  ~GunzipBuf();

  // The next piece of the data; empty once the member has ended or failed.
  // A piece stays valid until the next call.
  std::string_view next();

  // Inflates what the reader left and checks the trailer: true when the whole
  // member was sound. Otherwise error() says why.
  bool finish();
  const std::string& error() const { return error_; }

  // Size of one chunk of the ring.
  static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
  std::thread worker_;
  bool ended_ = false;
  bool holding_ = false;  // the reader holds the ring's oldest full chunk
  std::string error_;
};

// The data of the first member; an error when the stream is not gzip, is
// damaged or ends early.
Expected<std::string> gzip_decompress(std::span<const unsigned char> stream);

}  // namespace platform
