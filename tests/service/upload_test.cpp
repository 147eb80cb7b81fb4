/*
 * Tests upload_with_progress and the streamed form post beneath it against stand_in(). Each upload
 * returns a receiver of UploadProgress pairs, sent bytes and total bytes. collect drains that
 * receiver inside a TaskSet while the UI loop drives the transfer. The pairs are checked against
 * what the server recorded: headers, multipart parts, part sizes and remote ports. The Upload
 * fixture creates a temporary directory for each process and removes it in TearDown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lib/util/service/upload.hpp"
#include "platform/http/upload.hpp"
#include "service/service_fixture.hpp"
#include "support/standin/raw_head.hpp"

using namespace lib::util;
using service_test_env::ServiceTest;
using service_test_env::stand_in;
using Pairs = std::vector<UploadProgress>;
using Headers = std::multimap<std::string, std::string>;

namespace {

// Takes every pair until the channel ends, then sets end.
ui::Task<> collect(ui::Receiver<UploadProgress> rx, Pairs& out, bool& end) {
  while (auto p = co_await rx.recv()) out.push_back(*p);
  // end becomes true only once recv yields nothing, that is, when the channel has closed; upload()
  // waits on this flag.
  end = true;
}

class Upload : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("brisklet-upload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ServiceTest::TearDown();
  }

  // Writes size bytes that cycle through a to z, so the content is known. The stream is flushed
  // and closed when out leaves scope at return, before the caller reads the file.
  std::filesystem::path file_of(std::size_t size, const std::string& name = "essay.pdf") {
    auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>('a' + i % 26));
    return path;
  }

  // Every pair until the channel ends, with standard error captured.
  Pairs upload(const std::filesystem::path& path, std::string* err = nullptr) {
    ::testing::internal::CaptureStderr();
    // payload_ becomes the form's text part named payload.
    auto rx = upload_with_progress(path, service_url("/api/upload"), key, payload_);
    Pairs pairs;
    bool ended = false;
    ui::TaskSet set;
    set.spawn(collect(std::move(rx), pairs, ended));
    EXPECT_TRUE(ui::run_until([&] { return ended; }));
    std::string printed = ::testing::internal::GetCapturedStderr();
    if (err) *err = printed;
    return pairs;
  }

  std::filesystem::path dir_;
  // Dumped as JSON, the keys come out sorted (att_id, class_id, sid), which is the order the part
  // check expects.
  nlohmann::json payload_ = nlohmann::json{{"sid", "SUB_1"}, {"class_id", "CLASS_1"}, {"att_id", "ATT_1"}};
};

TEST_F(Upload, TenThousandBytesGoInChunksWithTheFormAsTheServiceReadsIt) {
  auto path = file_of(10000);
  std::string err;
  // The reads go in 4096-byte chunks: 4096, 8192, then 10000. A final (10000, 10000) follows the
  // reply and marks success, whereas a failure ends with (0, total).
  EXPECT_EQ(upload(path, &err), (Pairs{{4096, 10000}, {8192, 10000}, {10000, 10000}, {10000, 10000}}));
  EXPECT_EQ(err, "");

  auto got = stand_in().received("/api/upload").at(0);
  EXPECT_EQ(got.header("x-api-key"), key);
  EXPECT_EQ(got.header("transfer-encoding"), "chunked");
  // No Expect header, no Content-Length: the chunked body starts at once with no round trip first.
  EXPECT_FALSE(got.header("expect")) << "the body waits for no answer before it goes";
  EXPECT_FALSE(got.header("content-length"));
  EXPECT_TRUE(got.header("content-type")->starts_with("multipart/form-data; boundary="));
  ASSERT_EQ(got.parts.size(), 2u);
  EXPECT_EQ(got.parts[0].name, "payload");
  EXPECT_EQ(got.parts[0].content, R"({"att_id":"ATT_1","class_id":"CLASS_1","sid":"SUB_1"})");
  EXPECT_EQ(got.parts[0].headers, (Headers{{"content-disposition", R"(form-data; name="payload")"}}));
  EXPECT_EQ(got.parts[1].headers, (Headers{{"content-disposition", R"(form-data; name="file"; filename="essay.pdf")"}}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(got.parts[1].content, std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(Upload, OutcomePairsOfTheEdgeCases) {
  std::string err;
  // A file that cannot be opened yields only (0, 0) and no request.
  EXPECT_EQ(upload(dir_ / "missing.pdf", &err), (Pairs{{0, 0}}));
  EXPECT_EQ(err, "open error: No such file or directory\n");

  // An empty file also yields (0, 0) alone, yet its upload is still sent, with a file part of size
  // 0.
  EXPECT_EQ(upload(file_of(0), &err), (Pairs{{0, 0}}));
  EXPECT_EQ(stand_in().received("/api/upload").at(0).parts.at(1).size, 0u);

  stand_in().set_reply("/api/upload", {500, "{}"});
  // 5000 bytes are sent as 4096 and then 5000; the 500 status turns the last pair into (0, 5000).
  EXPECT_EQ(upload(file_of(5000), &err), (Pairs{{4096, 5000}, {5000, 5000}, {0, 5000}}));
  EXPECT_EQ(err, "server responded: 500 Internal Server Error\n");

  // The 500 reply is cleared, so only the reset fault applies to the next upload.
  stand_in().clear("/api/upload");
  stand_in().fail("/api/upload", standin::Fault::reset);
  auto pairs = upload(file_of(200000), &err);
  ASSERT_FALSE(pairs.empty());
  // How far 200000 bytes get before the reset varies, so only the final failure pair is fixed.
  EXPECT_EQ(pairs.back(), (UploadProgress{0, 200000}));
  EXPECT_TRUE(err.starts_with("upload error: ")) << err;
}

// No content type of its own, also where the name's extension would suggest one.
TEST_F(Upload, TheFilePartCarriesOnlyItsDisposition) {
  struct Case {
    const char* name;
    const char* disposition;
  } cases[] = {
      {"scan.png", R"(form-data; name="file"; filename="scan.png")"},
      {"notes.txt", R"(form-data; name="file"; filename="notes.txt")"},
      {"photo.jpg", R"(form-data; name="file"; filename="photo.jpg")"},
      {"say \"hi\"\r\n.html", R"(form-data; name="file"; filename="say %22hi%22%0D%0A.html")"},
  };
  for (const auto& c : cases) {
    stand_in().forget_received();
    // 10 bytes fit in one chunk, giving (10, 10), and then the success pair repeats it.
    EXPECT_EQ(upload(file_of(10, c.name)), (Pairs{{10, 10}, {10, 10}})) << c.name;
    EXPECT_EQ(stand_in().received("/api/upload").at(0).parts.at(1).headers,
              (Headers{{"content-disposition", c.disposition}}));
  }
}

// An empty key is still sent as an x-api-key header line with nothing after the colon, for uploads
// and JSON posts alike.
TEST_F(Upload, AnEmptyKeyIsSentAsAnEmptyHeaderAsTheJsonRequestsSendIt) {
  {
    standin::RawHead raw;
    // Only the request head matters, so the receiver is dropped at once.
    upload_with_progress(file_of(10), raw.url("/api/upload"), "", payload_);
    EXPECT_NE(raw.head().find("\r\nx-api-key:\r\n"), std::string::npos) << raw.head();
  }
  standin::RawHead raw;
  bool ended = false;
  ui::TaskSet set;
  set.spawn([](std::string url, bool& ended) -> ui::Task<> {
    auto call = post_json<BaseResp>(url, "", ExistReq{"SUB_1"});
    co_await std::move(call);
    ended = true;
  }(raw.url("/api/exist"), ended));
  EXPECT_TRUE(ui::run_until([&] { return ended; }));
  EXPECT_NE(raw.head().find("\r\nx-api-key:\r\n"), std::string::npos) << raw.head();
}

// The service reads the whole request and closes the connection without a reply.
TEST_F(Upload, AConnectionClosedAfterTheRequestIsNotSentAgain) {
  ASSERT_EQ(upload(file_of(3000)), (Pairs{{3000, 3000}, {3000, 3000}}));
  stand_in().fail("/api/upload", standin::Fault::reset);
  std::string err;
  // The reset comes after the whole request, so the pairs are (3000, 3000) and then (0, 3000), and
  // the server records exactly one more request.
  EXPECT_EQ(upload(file_of(3000), &err), (Pairs{{3000, 3000}, {0, 3000}}));
  EXPECT_TRUE(err.starts_with("upload error: ")) << err;
  auto got = stand_in().received("/api/upload");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].parts.at(1).size, 3000u) << "the service had the whole file";
  // Different remote ports show that each upload opened its own connection.
  EXPECT_NE(got[0].remote_port, got[1].remote_port) << "each file goes on a connection of its own";
}

TEST_F(Upload, ADroppedReceiverDoesNotStopTheTransfer) {
  auto path = file_of(50000);
  // With the receiver gone, the upload must still reach the server with all 50000 bytes.
  upload_with_progress(path, service_url("/api/upload"), key, payload_);  // receiver dropped at once
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/upload") == 1; }));
  EXPECT_EQ(stand_in().received("/api/upload").at(0).parts.at(1).size, 50000u);
}

TEST_F(Upload, AStopEndsAStalledTransferAsAFailedSend) {
  stand_in().fail("/api/upload", standin::Fault::stall);
  ::testing::internal::CaptureStderr();
  UploadStop stop;
  auto rx = upload_with_progress(file_of(10000), service_url("/api/upload"), key, payload_, stop);
  Pairs pairs;
  bool ended = false;
  ui::TaskSet set;
  set.spawn(collect(std::move(rx), pairs, ended));
  // The whole body is sent; the service never answers.
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/upload") == 1; }));
  // During the extra 200 ms the stalled transfer must keep the channel open.
  ui::run_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(ended);
  stop.request();
  // After stop.request() the channel must close within 5 s, ending with the failure pair.
  EXPECT_TRUE(ui::run_until([&] { return ended; }, std::chrono::seconds(5)));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pairs.back(), (UploadProgress{0, 10000}));
  EXPECT_EQ(err, "upload error: the transfer was stopped\n");
}

// The connection takes several chunks at a time, yet every read is a chunk of at
// most 4,096 bytes of its own; a read error after some chunks ends the transfer.
TEST_F(Upload, ReadsStayChunksAndAReadErrorEndsTheTransfer) {
  struct Reads {
    std::vector<std::size_t> asked;
    // left counts the reads that still succeed; 0 means end of file, and a negative value fails
    // the next read.
    int left;
  };
  auto form_of = [](Reads& reads) {
    platform::http::StreamedForm form;
    form.text_name = "payload";
    form.text_value = "{}";
    form.file_name = "file";
    form.file_filename = "essay.pdf";
    form.read = [&reads](char* buffer, std::size_t max) -> long {
      reads.asked.push_back(max);
      if (reads.left == 0) return 0;
      if (reads.left < 0) return -1;  // fails at once
      // Starting at 40, the fortieth read sets left to -1, so read 41 returns -1.
      if (--reads.left == 0) reads.left = -1;  // the next read fails
      std::fill(buffer, buffer + max, 'x');
      return static_cast<long>(max);
    };
    return form;
  };
  const std::vector<platform::http::Header> headers = {{"x-api-key", key, true}};

  Reads failing{{}, 40};
  auto status = platform::http::post_streamed_form(service_url("/api/upload"), headers, form_of(failing));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().cause, platform::http::Cause::read);
  // The transfer stops at the first failing read: 40 full reads plus the one that failed.
  EXPECT_EQ(failing.asked.size(), 41u) << "forty chunks, then the read that failed";
  EXPECT_TRUE(std::all_of(failing.asked.begin(), failing.asked.end(), [](std::size_t n) { return n <= 4096; }));
  // A body that fails mid-stream is not recorded by the server as a request.
  EXPECT_EQ(stand_in().count("/api/upload"), 0u);
}

// The name is the last path component when that is valid UTF-8. A byte 0xFF, or a path with no
// usable final name such as "/", ".." or "", gives file.bin.
TEST(UploadFileName, LastComponentWhenValidUtf8ElseFileBin) {
  struct Case {
    std::filesystem::path path;
    const char* name;
  } cases[] = {{"/home/t/Essay 1.docx", "Essay 1.docx"}, {"relative/naïve.pdf", "naïve.pdf"},
               {"/home/t/bad\xFF.pdf", "file.bin"},       {"/", "file.bin"},
               {"/home/t/..", "file.bin"},                {"", "file.bin"}};
  for (const auto& c : cases) EXPECT_EQ(upload_file_name(c.path), c.name) << c.path;
}

}  // namespace
