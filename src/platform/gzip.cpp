#include "platform/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip wrapper
constexpr std::size_t kChunk = std::size_t{1} << 20;

std::string zlib_message(const z_stream& z, int rc) {
  if (z.msg != nullptr) return z.msg;
  if (rc == Z_MEM_ERROR) return "out of memory";
  if (rc == Z_BUF_ERROR) return "unexpected end of stream";
  return "zlib error " + std::to_string(rc);
}

}  // namespace

Gzipped gzip_compress(std::string_view data) {
  Gzipped out;
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    out.error = GzipError{GzipError::Write, "compressor set-up failed"};
    return out;
  }
  gz_header header{};
  header.os = 255;  // not specified; zlib's default names the build system
  deflateSetHeader(&z, &header);

  out.bytes.resize(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t in_left = data.size();
  std::size_t written = 0;
  // One deflate call into the free end of the buffer, growing it when full.
  auto step = [&](int flush) {
    if (written == out.bytes.size()) out.bytes.resize(out.bytes.size() + kChunk);
    z.next_out = out.bytes.data() + written;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.bytes.size() - written, UINT_MAX));
    std::size_t before = z.avail_out;
    int rc = deflate(&z, flush);
    written += before - z.avail_out;
    return rc;
  };
  auto fail = [&](GzipError::Stage stage, int rc) {
    out.error = GzipError{stage, zlib_message(z, rc)};
    deflateEnd(&z);
    return std::move(out);
  };
  // Feed the data in pieces (avail_in is 32-bit), then end the stream.
  while (in_left > 0) {
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    in_left -= z.avail_in;
    while (z.avail_in > 0) {
      int rc = step(Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(GzipError::Write, rc);
    }
  }
  for (;;) {
    int rc = step(Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(GzipError::Finish, rc);
  }
  deflateEnd(&z);
  out.bytes.resize(written);
  return out;
}

// Chunks pass from the worker to the reader in order. The worker fills the
// free chunk after the newest full one; the reader takes the oldest full one
// and gives it back when it asks for the next.
struct GunzipBuf::Ring {
  static constexpr std::size_t kChunks = 4;
  struct Chunk {
    std::vector<char> bytes = std::vector<char>(kChunkSize);
    std::size_t size = 0;
  };

  std::array<Chunk, kChunks> chunks;
  std::mutex mutex;
  std::condition_variable filled;  // the worker published a chunk or its end
  std::condition_variable freed;   // the reader gave a chunk back, or left
  std::size_t head = 0;            // chunks published so far
  std::size_t tail = 0;            // chunks given back so far
  bool done = false;               // the worker publishes nothing more
  bool ended = false;              // the member ended with a sound trailer
  bool stop = false;               // the reader is gone
  std::string error;

  std::span<const unsigned char> rest;
  z_stream z{};

  ~Ring() { inflateEnd(&z); }

  void run() {
    for (;;) {
      std::size_t slot;
      {
        std::unique_lock lock(mutex);
        freed.wait(lock, [&] { return stop || head - tail < kChunks; });
        if (stop) return;
        slot = head % kChunks;
      }
      // Outside the lock: the reader never touches a chunk it was not given.
      Chunk& chunk = chunks[slot];
      std::string failure;
      bool end = false;
      chunk.size = 0;
      while (chunk.size < chunk.bytes.size() && !end && failure.empty()) {
        if (z.avail_in == 0) {
          if (rest.empty()) {
            failure = "unexpected end of gzip stream";
            break;
          }
          z.next_in = const_cast<Bytef*>(rest.data());
          z.avail_in = static_cast<uInt>(std::min<std::size_t>(rest.size(), UINT_MAX));
          rest = rest.subspan(z.avail_in);
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk.bytes.data() + chunk.size);
        z.avail_out = static_cast<uInt>(chunk.bytes.size() - chunk.size);
        const uInt before = z.avail_out;
        int rc = inflate(&z, Z_NO_FLUSH);
        chunk.size += before - z.avail_out;
        if (rc == Z_STREAM_END) {
          end = true;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
          failure = zlib_message(z, rc);
        }
      }
      std::lock_guard lock(mutex);
      if (chunk.size > 0) ++head;
      if (end || !failure.empty()) {
        done = true;
        ended = end;
        error = std::move(failure);
      }
      filled.notify_one();
      if (done) return;
    }
  }
};

GunzipBuf::GunzipBuf(std::span<const unsigned char> stream) {
  if (stream.size() < 2 || stream[0] != 0x1f || stream[1] != 0x8b) {
    error_ = "invalid gzip header";
    return;
  }
  auto ring = std::make_unique<Ring>();
  if (inflateInit2(&ring->z, kGzipWindow) != Z_OK) {
    error_ = "decompressor set-up failed";
    return;
  }
  ring->rest = stream;
  ring_ = std::move(ring);
  worker_ = std::thread([ring = ring_.get()] { ring->run(); });
}

GunzipBuf::~GunzipBuf() {
  if (!ring_) return;
  {
    std::lock_guard lock(ring_->mutex);
    ring_->stop = true;
  }
  ring_->freed.notify_one();
  worker_.join();
}

std::string_view GunzipBuf::next() {
  if (!ring_ || ended_ || !error_.empty()) return {};
  std::unique_lock lock(ring_->mutex);
  if (holding_) {
    ++ring_->tail;
    holding_ = false;
    ring_->freed.notify_one();
  }
  ring_->filled.wait(lock, [&] { return ring_->head > ring_->tail || ring_->done; });
  if (ring_->head > ring_->tail) {
    const auto& chunk = ring_->chunks[ring_->tail % Ring::kChunks];
    holding_ = true;
    return {chunk.bytes.data(), chunk.size};
  }
  // Every chunk read and the worker done: its verdict is ours.
  ended_ = ring_->ended;
  error_ = ring_->error;
  return {};
}

bool GunzipBuf::finish() {
  while (!next().empty()) {
  }
  return ended_ && error_.empty();
}

Expected<std::string> gzip_decompress(std::span<const unsigned char> stream) {
  GunzipBuf in(stream);
  std::string out;
  for (std::string_view piece; !(piece = in.next()).empty();) out += piece;
  if (!in.finish()) return Error{in.error()};
  return out;
}

}  // namespace platform
