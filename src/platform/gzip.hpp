// gzip streams (zlib): one member, header 1f 8b 08 00 00 00 00 00 02 ff
// (no name, time 0, maximum compression, unknown system), deflate level 9.
#pragma once

#include <cstdint>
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

// The whole member at once; the same bytes as a GzipWriter given the data.
Gzipped gzip_compress(std::string_view data);

// One member, deflated as it is written: the data is cut into blocks of
// kBlockSize, and worker threads (one per core) deflate the blocks side by
// side, each primed with the last 32 KiB of the block before it, so that the
// joined pieces form one deflate stream of nearly the single-threaded size.
// The bytes depend only on the data, not on how it is split between write()
// calls nor on the number of cores. Data of one block is deflated on the
// calling thread without starting a worker.
class GzipWriter {
 public:
  GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;
  // Without finish(): stops the workers and drops the member.
  ~GzipWriter();

  void write(std::string_view data);
  // The whole member; call once, last.
  Gzipped finish();

  static constexpr std::size_t kBlockSize = std::size_t{1} << 17;

 private:
  struct Block;
  struct Pool;
  void hand_over(bool last);
  void take(Block& block);  // appends a deflated block to the member

  std::unique_ptr<Pool> pool_;
  std::string pending_;
  std::string window_;  // the last 32 KiB handed over
  Gzipped out_;
  unsigned long crc_ = 0;
  std::size_t length_ = 0;
};

// The data of the first member of a gzip stream, inflated piece by piece as a
// reader takes it, so that no buffer of the whole data is needed. A worker
// thread inflates ahead of the reader into a small ring of chunks, so that
// inflating and reading overlap; the ring bounds the memory. A member whose
// data runs past limit bytes fails there, its first limit bytes given.
class GunzipBuf {
 public:
  explicit GunzipBuf(std::span<const unsigned char> stream, std::size_t limit = SIZE_MAX);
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
  // Whether it failed because the data ran past the limit.
  bool too_large() const { return too_large_; }

  // Size of one chunk of the ring.
  static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
  std::thread worker_;
  bool ended_ = false;
  bool holding_ = false;  // the reader holds the ring's oldest full chunk
  bool too_large_ = false;
  std::string error_;
};

// The data of the first member; an error when the stream is not gzip, is
// damaged or ends early.
Expected<std::string> gzip_decompress(std::span<const unsigned char> stream);

}  // namespace platform
