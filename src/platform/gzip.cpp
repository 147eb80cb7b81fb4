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

std::string zlib_message(const z_stream& z, int rc) {
  if (z.msg != nullptr) return z.msg;
  if (rc == Z_MEM_ERROR) return "out of memory";
  if (rc == Z_BUF_ERROR) return "unexpected end of stream";
  return "zlib error " + std::to_string(rc);
}

}  // namespace

namespace {

constexpr unsigned char kHeader[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff};
constexpr std::size_t kWindow = std::size_t{1} << 15;  // deflate looks back at most this far

// A raw deflate stream at level 9, reused for block after block.
struct RawDeflate {
  z_stream z{};
  bool open = false;
  RawDeflate() { open = deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  RawDeflate(const RawDeflate&) = delete;
  RawDeflate& operator=(const RawDeflate&) = delete;
  ~RawDeflate() {
    if (open) deflateEnd(&z);
  }
};

}  // namespace

struct GzipWriter::Block {
  std::string data;
  std::string window;  // the data just before this block, at most 32 KiB
  bool last = false;
  std::vector<unsigned char> out;
  std::size_t length = 0;
  unsigned long crc = 0;
  std::optional<GzipError> error;
  bool done = false;  // guarded by the pool's mutex once handed to it

  // Deflates the block as one piece of the member's deflate stream: a block
  // that is not the last ends on a byte boundary with an empty stored block
  // (a sync flush), so the next piece can follow it directly.
  void deflate_with(RawDeflate& d) {
    length = data.size();
    crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    const auto stage = last ? GzipError::Finish : GzipError::Write;
    z_stream& z = d.z;
    if (!d.open || deflateReset(&z) != Z_OK) {
      error = GzipError{GzipError::Write, "compressor set-up failed"};
      return;
    }
    if (!window.empty() && deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()),
                                                static_cast<uInt>(window.size())) != Z_OK) {
      error = GzipError{GzipError::Write, "compressor set-up failed"};
      return;
    }
    out.resize(deflateBound(&z, data.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    std::size_t written = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (written == out.size()) out.resize(out.size() * 2);
      z.next_out = out.data() + written;
      z.avail_out = static_cast<uInt>(out.size() - written);
      int rc = deflate(&z, flush);
      written = out.size() - z.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc != Z_OK && rc != Z_BUF_ERROR) {
        error = GzipError{stage, zlib_message(z, rc)};
        return;
      }
      if (!last && z.avail_out > 0 && z.avail_in == 0) break;  // the flush is complete
    }
    out.resize(written);
    data = std::string();  // only its length and checksum are needed now
    window = std::string();
  }
};

// Blocks wait in `todo` for a worker; the writer takes them back in order.
struct GzipWriter::Pool {
  std::mutex mutex;
  std::condition_variable work;      // a block was queued, or the pool stops
  std::condition_variable finished;  // a block was deflated
  std::deque<Block*> todo;
  std::deque<std::unique_ptr<Block>> in_flight;  // handed over, not yet taken; writer's side only
  bool stop = false;
  std::vector<std::thread> workers;
  std::size_t limit = 0;  // blocks in flight before the writer waits
  std::unique_ptr<RawDeflate> helper;  // the writer's own, while it waits

  Pool() {
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
    limit = 4 * std::size_t{cores};
    for (unsigned i = 0; i < cores; ++i) workers.emplace_back([this] { run(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    work.notify_all();
    for (auto& w : workers) w.join();
  }

  void run() {
    RawDeflate d;
    for (;;) {
      Block* block;
      {
        std::unique_lock lock(mutex);
        work.wait(lock, [&] { return stop || !todo.empty(); });
        if (stop) return;
        block = todo.front();
        todo.pop_front();
      }
      block->deflate_with(d);
      {
        std::lock_guard lock(mutex);
        block->done = true;
      }
      finished.notify_all();
    }
  }

  void queue(std::unique_ptr<Block> block) {
    {
      std::lock_guard lock(mutex);
      todo.push_back(block.get());
    }
    in_flight.push_back(std::move(block));
    work.notify_one();
  }

  // The oldest block in flight, once deflated. With `wait`, the writer
  // deflates queued blocks itself until the oldest is done, rather than idle.
  std::unique_ptr<Block> oldest(bool wait) {
    if (in_flight.empty()) return nullptr;
    std::unique_lock lock(mutex);
    while (wait && !in_flight.front()->done) {
      if (todo.empty()) {
        finished.wait(lock, [&] { return in_flight.front()->done || !todo.empty(); });
        continue;
      }
      Block* block = todo.front();
      todo.pop_front();
      lock.unlock();
      if (!helper) helper = std::make_unique<RawDeflate>();
      block->deflate_with(*helper);
      lock.lock();
      block->done = true;
    }
    if (!in_flight.front()->done) return nullptr;
    auto block = std::move(in_flight.front());
    in_flight.pop_front();
    return block;
  }
};

GzipWriter::GzipWriter() {
  out_.bytes.assign(std::begin(kHeader), std::end(kHeader));
  pending_.reserve(kBlockSize);
}

GzipWriter::~GzipWriter() = default;

void GzipWriter::write(std::string_view data) {
  while (!data.empty()) {
    std::size_t n = std::min(data.size(), kBlockSize - pending_.size());
    pending_.append(data.substr(0, n));
    data.remove_prefix(n);
    if (pending_.size() == kBlockSize) hand_over(false);
  }
}

void GzipWriter::hand_over(bool last) {
  auto block = std::make_unique<Block>();
  block->data = std::move(pending_);
  block->window = std::move(window_);
  block->last = last;
  length_ += block->data.size();
  // Every block but the last is whole, so its own end is the next one's window.
  static_assert(kBlockSize >= kWindow);
  if (!last) window_.assign(block->data, block->data.size() - kWindow, kWindow);
  pending_ = std::string();
  if (!last) pending_.reserve(kBlockSize);

  if (last && !pool_) {  // the whole member is one block: no worker needed
    RawDeflate d;
    block->deflate_with(d);
    take(*block);
    return;
  }
  if (!pool_) pool_ = std::make_unique<Pool>();
  pool_->queue(std::move(block));
  while (auto done = pool_->oldest(pool_->in_flight.size() >= pool_->limit)) take(*done);
}

void GzipWriter::take(Block& block) {
  if (out_.error) return;
  if (block.error) {
    out_.error = std::move(block.error);
    return;
  }
  out_.bytes.insert(out_.bytes.end(), block.out.begin(), block.out.end());
  crc_ = crc32_combine(crc_, block.crc, static_cast<z_off_t>(block.length));
}

Gzipped GzipWriter::finish() {
  hand_over(true);
  if (pool_) {
    while (auto done = pool_->oldest(true)) take(*done);
    pool_.reset();
  }
  if (out_.error) {
    out_.bytes.clear();
    return std::move(out_);
  }
  const auto length = static_cast<std::uint32_t>(length_);
  for (std::uint32_t v : {static_cast<std::uint32_t>(crc_), length})
    for (int i = 0; i < 4; ++i) out_.bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  return std::move(out_);
}

Gzipped gzip_compress(std::string_view data) {
  GzipWriter gz;
  gz.write(data);
  return gz.finish();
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
  bool too_large = false;          // the data ran past the limit
  std::string error;
  std::size_t limit = SIZE_MAX;
  std::size_t room = SIZE_MAX;     // bytes the data may still grow by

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
        const std::size_t grown = before - z.avail_out;
        if (grown > room) {
          // Only the bytes within the limit are given; the rest is never looked at.
          chunk.size += room;
          room = 0;
          too_large = true;
          failure = "inflated data larger than " + std::to_string(limit) + " bytes";
          break;
        }
        room -= grown;
        chunk.size += grown;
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

GunzipBuf::GunzipBuf(std::span<const unsigned char> stream, std::size_t limit) {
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
  ring->limit = limit;
  ring->room = limit;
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
  too_large_ = ring_->too_large;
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
