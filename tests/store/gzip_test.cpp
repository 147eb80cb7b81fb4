// The inflater that runs ahead of its reader: whole data, trailer verdicts,
// and a reader that leaves early.
#include <gtest/gtest.h>

#include <random>
#include <string>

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

TEST(GzipWriter, GivesTheBytesOfTheOneShotCompressorHoweverTheDataIsSplit) {
  const std::string data = words(5 * platform::GzipWriter::kChunkSize + 777);
  const auto whole = platform::gzip_compress(data);
  for (std::size_t piece : {std::size_t{1} << 10, std::size_t{1} << 16, platform::GzipWriter::kChunkSize + 3,
                            data.size()}) {
    platform::GzipWriter gz;
    for (std::size_t at = 0; at < data.size(); at += piece) gz.write(std::string_view(data).substr(at, piece));
    auto out = gz.finish();
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.bytes == whole.bytes) << "pieces of " << piece;
  }
  platform::GzipWriter empty;
  EXPECT_TRUE(empty.finish().bytes == platform::gzip_compress("").bytes);
}

TEST(GzipWriter, DroppedBeforeTheEndReturns) {
  platform::GzipWriter gz;
  gz.write(words(9 * platform::GzipWriter::kChunkSize));
}

}  // namespace
