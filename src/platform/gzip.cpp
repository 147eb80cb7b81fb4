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

Expected<std::string> gzip_decompress(std::span<const unsigned char> stream) {
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return Error{"decompressor set-up failed"};
  if (stream.size() < 2 || stream[0] != 0x1f || stream[1] != 0x8b) {
    inflateEnd(&z);
    return Error{"invalid gzip header"};
  }
  std::string out;
  // The size the trailer records (modulo 2^32) is the size to expect; a
  // damaged trailer cannot ask for much more than the data can give, since
  // deflate expands by at most about 1032 to 1.
  std::size_t expected = 4096;
  if (stream.size() >= 18) {
    std::uint32_t isize = 0;
    std::memcpy(&isize, stream.data() + stream.size() - 4, 4);
    expected = std::clamp<std::size_t>(isize, 4096, std::min(stream.size() * 1032, std::size_t{1} << 30));
  }
  out.resize(expected);
  z.next_in = const_cast<Bytef*>(stream.data());
  std::size_t in_left = stream.size();
  std::size_t written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (in_left == 0) {
        inflateEnd(&z);
        return Error{"unexpected end of gzip stream"};
      }
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
      in_left -= z.avail_in;
    }
    if (written == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + written);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, UINT_MAX));
    std::size_t before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    written += before - z.avail_out;
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && (z.avail_in == 0 || z.avail_out == 0))) {
      std::string message = zlib_message(z, rc);
      inflateEnd(&z);
      return Error{message};
    }
  }
  inflateEnd(&z);
  out.resize(written);
  return out;
}

}  // namespace platform
