// The gzip members: the inflater that runs ahead of its reader (whole data,
// trailer verdicts, its limit, a reader that leaves early) and the block-parallel
// compressor (one member any reader takes, at level 9, the same bytes however
// the data is written).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include <stdlib.h>
#include <zlib.h>

#include "platform/gzip.hpp"

namespace {

using platform::GunzipBuf;

// Text of words, so that it compresses like a project file does.
std::string words(std::size_t size) {
  static const char* kWords[] = {"mark ", "essay ", "student ", "points ", "clear ", "answer ", "\"q\": 3, "};
  std::mt19937 rng(7);
  std::string out;
  while (out.size() < size) out += kWords[rng() % std::size(kWords)];
  return out;
}

std::span<const unsigned char> bytes(const std::vector<unsigned char>& v) { return v; }

TEST(Gunzip, AStreamManyChunksLongComesOutWholeAndInOrder) {
  const std::string data = words(12 * GunzipBuf::kChunkSize + 12345);
  const auto gz = platform::gzip_compress(data);
  GunzipBuf in(bytes(gz.bytes));
  std::string got;
  std::size_t pieces = 0;
  for (std::string_view piece; !(piece = in.next()).empty(); ++pieces) got += piece;
  EXPECT_TRUE(in.finish()) << in.error();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_GE(pieces, 12u);
  EXPECT_EQ(*platform::gzip_decompress(bytes(gz.bytes)), data);
}

struct TrailerCase {
  const char* what;
  std::size_t cut;     // bytes taken off the end
  std::size_t flip;    // bytes from the end whose value is changed (0: none)
  const char* error;   // nullptr: sound
};

TEST(Gunzip, AReaderThatStopsEarlyStillHasTheTrailerChecked) {
  const std::string data = words(6 * GunzipBuf::kChunkSize);
  const auto gz = platform::gzip_compress(data);
  const TrailerCase cases[] = {
      {"sound", 0, 0, nullptr},
      {"wrong checksum", 0, 8, "incorrect data check"},
      {"wrong length", 0, 1, "incorrect length check"},
      {"cut in the trailer", 4, 0, "unexpected end of gzip stream"},
      {"cut in the data", gz.bytes.size() / 2, 0, "unexpected end of gzip stream"},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> stream(gz.bytes.begin(), gz.bytes.end() - static_cast<std::ptrdiff_t>(c.cut));
    if (c.flip) stream[stream.size() - c.flip] ^= 0x55;
    GunzipBuf in{bytes(stream)};
    EXPECT_FALSE(in.next().empty()) << c.what;  // one piece, then the reader is done
    EXPECT_EQ(in.finish(), c.error == nullptr) << c.what;
    EXPECT_EQ(in.error(), c.error ? c.error : "") << c.what;
    EXPECT_TRUE(in.next().empty()) << c.what;
  }
}

TEST(Gunzip, DataPastTheLimitStopsAtItWhereverItFalls) {
  const std::string data = words(3 * GunzipBuf::kChunkSize + 777);
  const auto gz = platform::gzip_compress(data);
  // At the data's size, a byte under it, and inside a chunk well before its end.
  for (std::size_t limit : {data.size(), data.size() - 1, GunzipBuf::kChunkSize + 5}) {
    GunzipBuf in(bytes(gz.bytes), limit);
    std::string got;
    for (std::string_view piece; !(piece = in.next()).empty();) got += piece;
    const bool fits = limit >= data.size();
    EXPECT_EQ(in.finish(), fits) << limit;
    EXPECT_EQ(in.too_large(), !fits) << limit;
    EXPECT_EQ(in.error(), fits ? "" : "inflated data larger than " + std::to_string(limit) + " bytes") << limit;
    EXPECT_TRUE(got == data.substr(0, limit)) << limit;
  }
}

TEST(Gunzip, NotGzipFailsAtOnce) {
  const std::vector<unsigned char> text = {'{', '}'};
  GunzipBuf in{bytes(text)};
  EXPECT_TRUE(in.next().empty());
  EXPECT_FALSE(in.finish());
  EXPECT_EQ(in.error(), "invalid gzip header");
}

TEST(Gunzip, DroppingTheReaderWhileTheWorkerIsAheadReturns) {
  const auto gz = platform::gzip_compress(words(40 * GunzipBuf::kChunkSize));
  for (int taken : {0, 1, 3}) {
    GunzipBuf in{bytes(gz.bytes)};
    for (int i = 0; i < taken; ++i) ASSERT_FALSE(in.next().empty());
  }  // each drop must stop the worker with its ring full, not wait for the end
}

}  // namespace

namespace {

using platform::GzipWriter;
constexpr std::size_t kBlock = GzipWriter::kBlockSize;

std::string random_bytes(std::size_t size) {
  std::mt19937 rng(11);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

// zlib's own gzip member of the data at the given level, with this store's header.
std::vector<unsigned char> zlib_gzip(std::string_view data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  gz_header header{};
  header.os = 255;
  deflateSetHeader(&z, &header);
  std::vector<unsigned char> out(deflateBound(&z, data.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What the system's gunzip makes of a stream.
std::optional<std::string> system_gunzip(const std::vector<unsigned char>& gz) {
  char templ[] = "/tmp/brisklet-gz-XXXXXX";
  const int fd = mkstemp(templ);
  if (fd < 0) return std::nullopt;
  const std::string path = templ;
  FILE* f = fdopen(fd, "wb");
  std::fwrite(gz.data(), 1, gz.size(), f);
  std::fclose(f);
  FILE* in = popen(("gunzip -c < '" + path + "' 2>/dev/null").c_str(), "r");
  std::string text;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  const int status = pclose(in);
  std::remove(path.c_str());
  if (status != 0) return std::nullopt;
  return text;
}

TEST(GzipWriter, BlocksJoinIntoOneMemberThatAnyReaderTakes) {
  struct Case {
    const char* what;
    std::string data;
  };
  const std::string text = words(3 * kBlock + 5);
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"a block less one", text.substr(0, kBlock - 1)},
      {"one block", text.substr(0, kBlock)},
      {"a block and one", text.substr(0, kBlock + 1)},
      {"two blocks", text.substr(0, 2 * kBlock)},
      {"several blocks", text},
      {"incompressible", random_bytes(2 * kBlock + 100)},
  };
  for (const auto& c : cases) {
    const auto gz = platform::gzip_compress(c.data);
    ASSERT_FALSE(gz.error) << c.what;
    EXPECT_EQ(std::vector<unsigned char>(gz.bytes.begin(), gz.bytes.begin() + 10),
              (std::vector<unsigned char>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 0xff}))
        << c.what;
    const auto ours = platform::gzip_decompress(gz.bytes);
    ASSERT_TRUE(ours) << c.what << ": " << ours.error();
    EXPECT_TRUE(*ours == c.data) << c.what;
    const auto system = system_gunzip(gz.bytes);
    ASSERT_TRUE(system) << c.what;
    EXPECT_TRUE(*system == c.data) << c.what;
  }
}

TEST(GzipWriter, DeflatesAtLevelNine) {
  // One block is zlib's level-9 member itself.
  const std::string small = words(kBlock / 2);
  EXPECT_TRUE(platform::gzip_compress(small).bytes == zlib_gzip(small, 9));
  // Blocks primed with the data before them lose next to nothing against one
  // level-9 stream, and stay clearly below a faster level.
  const std::string large = words(24 * kBlock);
  const double blocks = static_cast<double>(platform::gzip_compress(large).bytes.size());
  EXPECT_LT(blocks, 1.005 * static_cast<double>(zlib_gzip(large, 9).size()));
  EXPECT_LT(blocks, 0.97 * static_cast<double>(zlib_gzip(large, 4).size()));
}

TEST(GzipWriter, GivesTheBytesOfTheOneShotCompressorHoweverTheDataIsSplit) {
  const std::string data = words(5 * kBlock + 777);
  const auto whole = platform::gzip_compress(data);
  for (std::size_t piece : {std::size_t{1} << 10, std::size_t{1} << 16, kBlock + 3, data.size()}) {
    GzipWriter gz;
    for (std::size_t at = 0; at < data.size(); at += piece) gz.write(std::string_view(data).substr(at, piece));
    auto out = gz.finish();
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.bytes == whole.bytes) << "pieces of " << piece;
  }
}

TEST(GzipWriter, DroppedBeforeTheEndReturns) {
  GzipWriter gz;
  gz.write(words(40 * kBlock));
}

}  // namespace
