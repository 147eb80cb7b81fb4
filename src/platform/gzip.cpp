#include "platform/gzip.hpp"

#include <zlib.h>

#include <climits>
#include <algorithm>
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

GunzipBuf::GunzipBuf(std::span<const unsigned char> stream) : rest_(stream) {
  if (stream.size() < 2 || stream[0] != 0x1f || stream[1] != 0x8b) {
    error_ = "invalid gzip header";
    return;
  }
  if (inflateInit2(&z_, kGzipWindow) != Z_OK) {
    error_ = "decompressor set-up failed";
    return;
  }
  open_ = true;
  buffer_.resize(std::size_t{1} << 18);
}

GunzipBuf::~GunzipBuf() {
  if (open_) inflateEnd(&z_);
}

GunzipBuf::int_type GunzipBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (!ended_ && error_.empty()) {
    if (z_.avail_in == 0) {
      if (rest_.empty()) {
        error_ = "unexpected end of gzip stream";
        break;
      }
      z_.next_in = const_cast<Bytef*>(rest_.data());
      z_.avail_in = static_cast<uInt>(std::min<std::size_t>(rest_.size(), UINT_MAX));
      rest_ = rest_.subspan(z_.avail_in);
    }
    z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    z_.avail_out = static_cast<uInt>(buffer_.size());
    int rc = inflate(&z_, Z_NO_FLUSH);
    std::size_t produced = buffer_.size() - z_.avail_out;
    if (rc == Z_STREAM_END) {
      ended_ = true;
    } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_in == 0)) {
      error_ = zlib_message(z_, rc);
    }
    if (produced > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + produced);
      return traits_type::to_int_type(*gptr());
    }
  }
  return traits_type::eof();
}

bool GunzipBuf::finish() {
  while (underflow() != traits_type::eof()) setg(eback(), egptr(), egptr());
  return ended_ && error_.empty();
}

Expected<std::string> gzip_decompress(std::span<const unsigned char> stream) {
  GunzipBuf in(stream);
  std::string out;
  char piece[1 << 16];
  for (std::streamsize n; (n = in.sgetn(piece, sizeof piece)) > 0;) out.append(piece, static_cast<std::size_t>(n));
  if (!in.finish()) return Error{in.error()};
  return out;
}

}  // namespace platform
