#include "platform/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <condition_variable>
#include <deque>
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

namespace {

// One gzip member being deflated into a growing buffer. The output does not
// depend on how the data is split between feed() calls.
class Deflater {
 public:
  Deflater() {
    if (deflateInit2(&z_, 9, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      out_.error = GzipError{GzipError::Write, "compressor set-up failed"};
      return;
    }
    open_ = true;
    header_.os = 255;  // not specified; zlib's default names the build system
    deflateSetHeader(&z_, &header_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (open_) deflateEnd(&z_);
  }

  void reserve(std::size_t input) {
    if (open_) out_.bytes.reserve(deflateBound(&z_, input));
  }

  // Feeds data in pieces (avail_in is 32-bit). After a failure it does nothing.
  void feed(std::string_view data) {
    while (!out_.error && !data.empty()) {
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z_.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT_MAX));
      data.remove_prefix(z_.avail_in);
      while (z_.avail_in > 0) {
        int rc = step(Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_BUF_ERROR) return fail(GzipError::Write, rc);
      }
    }
  }

  Gzipped finish() {
    while (!out_.error) {
      int rc = step(Z_FINISH);
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) fail(GzipError::Finish, rc);
    }
    out_.bytes.resize(written_);
    return std::move(out_);
  }

 private:
  // One deflate call into the free end of the buffer, growing it when full.
  int step(int flush) {
    if (written_ == out_.bytes.size()) out_.bytes.resize(std::max(out_.bytes.capacity(), written_ + kChunk));
    z_.next_out = out_.bytes.data() + written_;
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.bytes.size() - written_, UINT_MAX));
    std::size_t before = z_.avail_out;
    int rc = deflate(&z_, flush);
    written_ += before - z_.avail_out;
    return rc;
  }
  void fail(GzipError::Stage stage, int rc) { out_.error = GzipError{stage, zlib_message(z_, rc)}; }

  z_stream z_{};
  gz_header header_{};  // zlib reads it when it writes the header
  bool open_ = false;
  Gzipped out_;
  std::size_t written_ = 0;
};

}  // namespace

Gzipped gzip_compress(std::string_view data) {
  Deflater d;
  d.reserve(data.size());
  d.feed(data);
  return d.finish();
}

// Full chunks wait here for the worker, at most kChunks of them.
struct GzipWriter::Queue {
  static constexpr std::size_t kChunks = 4;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> chunks;
  bool last = false;  // no chunk follows those queued
  bool stop = false;  // the writer is gone
  Deflater deflater;
  Gzipped result;

  void run() {
    for (;;) {
      std::string chunk;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || last || !chunks.empty(); });
        if (stop) return;
        if (chunks.empty()) break;  // the last chunk was deflated
        chunk = std::move(chunks.front());
        chunks.pop_front();
      }
      changed.notify_all();
      deflater.feed(chunk);
    }
    result = deflater.finish();
  }
};

GzipWriter::GzipWriter() : queue_(std::make_unique<Queue>()) {
  pending_.reserve(kChunkSize);
  worker_ = std::thread([q = queue_.get()] { q->run(); });
}

GzipWriter::~GzipWriter() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stop = true;
  }
  queue_->changed.notify_all();
  worker_.join();
}

void GzipWriter::write(std::string_view data) {
  while (!data.empty()) {
    std::size_t n = std::min(data.size(), kChunkSize - pending_.size());
    pending_.append(data.substr(0, n));
    data.remove_prefix(n);
    if (pending_.size() == kChunkSize) hand_over(false);
  }
}

void GzipWriter::hand_over(bool last) {
  {
    std::unique_lock lock(queue_->mutex);
    queue_->changed.wait(lock, [&] { return queue_->chunks.size() < Queue::kChunks; });
    if (!pending_.empty()) queue_->chunks.push_back(std::move(pending_));
    queue_->last = last;
  }
  queue_->changed.notify_all();
  pending_ = std::string();
  pending_.reserve(kChunkSize);
}

Gzipped GzipWriter::finish() {
  hand_over(true);
  worker_.join();
  return std::move(queue_->result);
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
