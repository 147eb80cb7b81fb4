// The configuration file, the project files, identifiers and the open project.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "cells.hpp"
#include "lib/util/store/store.hpp"
#include "platform/files.hpp"
#include "platform/gzip.hpp"
#include "platform/random.hpp"
#include "platform/resources.hpp"
#include "platform/stamp.hpp"
#include "support/console.hpp"
#include "support/file_limit.hpp"
#include "support/files.hpp"
#include "ui/headless/page.hpp"

namespace {

namespace fs = std::filesystem;
using lib::util::E_KEY;
using model::data::AppConfig;
using model::data::ProjectEntries;
using model::data::ProjectFile;
using Lines = std::vector<std::string>;

// Builds a configuration whose only member set away from its default is the project folder.
// Several tests and the failure table compare loads against it.
AppConfig config_in(std::string folder) {
  AppConfig c;
  c.project_folder = std::move(folder);
  return c;
}

using support::read_all;

// Truncates and rewrites the whole file in binary mode. A test can then plant any bytes, NUL bytes
// and damaged ciphertext included, exactly where the code under test will read them.
void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Seals the plain text under the given key and returns the sealed bytes as one string. unsealed
// below treats the first 12 of them as the nonce and the rest as ciphertext with its tag.
std::string sealed_with(std::span<const unsigned char> key, std::string_view plain) {
  auto cipher = platform::AesGcm::create(key);
  auto sealed = cipher->seal({reinterpret_cast<const unsigned char*>(plain.data()), plain.size()});
  return {sealed->begin(), sealed->end()};
}

// Seals under the program's own file key, as the saves do, so the program's loaders can open what
// a test plants with it.
std::string sealed(std::string_view plain) { return sealed_with(E_KEY(), plain); }

// Splits a file into its first 12 bytes (the nonce) and the rest, then opens the rest under the
// file key. A failed open comes back as a marked text rather than an error, so a comparison fails
// with a readable message instead of stopping the test.
std::string unsealed(std::string_view file) {
  auto cipher = platform::AesGcm::create(E_KEY());
  auto bytes = std::span(reinterpret_cast<const unsigned char*>(file.data()), file.size());
  auto plain = cipher->open(bytes.first<12>(), bytes.subspan(12));
  if (!plain) return "<not decryptable: " + plain.error() + ">";
  return {plain->begin(), plain->end()};
}

// Compresses with the platform's own gzip writer, so the bytes match what a save produces for the
// same text; the job test compares them directly.
std::string gzipped(std::string_view text) {
  auto gz = platform::gzip_compress(text);
  return {gz.bytes.begin(), gz.bytes.end()};
}

// Built on getline, so a final line feed adds no empty line and an empty text gives no lines at
// all. The exact line comparisons of console output rely on this.
Lines split_lines(const std::string& text) {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file name in a folder.
std::vector<std::string> listing(const fs::path& dir) {
  // With the error-code overload, a missing folder leaves the list empty instead of throwing, so a
  // listing of a removed folder is simply empty.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  // Sorted so two listings compare equal whatever order the directory returns its entries in.
  std::sort(names.begin(), names.end());
  return names;
}

// A secret that no console line may ever show, whatever the files hold.
constexpr std::string_view kSecret = "KEY-7c1f-never-shown";

// A temporary folder, console capture and the notices shown on a headless page.
struct Store : testing::Test {
  // The per-test folder made in SetUp; TearDown removes it whole.
  fs::path root;
  // Each notice reaches this page as an evaluated script, which notices() parses back into "kind:
  // message" lines.
  ui::headless::HeadlessPage page;
  // Optional so the capture starts only at the end of SetUp, after the page and data directory are
  // in place, and ends in TearDown before the folder is removed.
  std::optional<support::ConsoleCapture> console;

  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the template must be a writable array rather than
    // a string literal.
    char templ[] = "/tmp/brisklet-store-XXXXXX";
    root = mkdtemp(templ);
    // The data directory stays the same for the whole process, as at run time.
    static const fs::path data_dir = "/tmp/brisklet-store-data-" + std::to_string(getpid());
    // Points the global app data at the process-wide folder before any configuration call reads
    // it.
    APP_DATA.set(model::data::AppProps{data_dir});
    lib::util::let_go_project_file();  // nothing an earlier test wrote or opened
    // Sends notices to this test's page, so each test sees only the notices it caused.
    ui::set_current_page(&page);
    console.emplace();
  }
  void TearDown() override {
    // Runs for every test, passing or failing, and checks both captured streams for the secret
    // before the capture ends.
    EXPECT_EQ(out_text().find(kSecret), std::string::npos) << out_text();
    EXPECT_EQ(err_text().find(kSecret), std::string::npos) << err_text();
    // Ends the capture before the folder is removed, so nothing printed during cleanup is counted.
    console.reset();
    fs::remove_all(root);
  }

  std::string out_text() { return console->all_out(); }
  std::string err_text() { return console->all_err(); }
  Lines out_lines() { return split_lines(out_text()); }
  Lines err_lines() { return split_lines(err_text()); }
  // The notices shown since the last take.
  Lines take_notices() {
    // All notices since SetUp; the slice below keeps only those past the last take. With 5 shown
    // and 3 taken, it returns the last 2 and records 5.
    Lines all = notices();
    Lines fresh(all.begin() + static_cast<std::ptrdiff_t>(notices_taken), all.end());
    notices_taken = all.size();
    return fresh;
  }
  // How many notices take_notices has already returned. notices() ignores it and always returns
  // everything since SetUp.
  std::size_t notices_taken = 0;
  // "kind: message" of every notice, in order.
  Lines notices() {
    Lines shown;
    for (const auto& e : page.evaluations()) {
      const std::string& script = e.script();
      // Takes the last " notify('" in each evaluated script; a script without one is not a notice
      // and is skipped.
      auto at = script.rfind(" notify('");
      if (at == std::string::npos) continue;
      // 9 is the length of " notify('", so the kind starts right after the opening single quote
      // and runs to the next one.
      auto kind_end = script.find('\'', at + 9);
      // The message runs from the first double quote after the kind to the last `"); `. For a
      // script ending `notify('warning', "Too big"); ` the line is "warning: Too big".
      auto msg_at = script.find('"', kind_end);
      auto msg_end = script.rfind("\"); ");
      shown.push_back(script.substr(at + 9, kind_end - at - 9) + ": " + script.substr(msg_at + 1, msg_end - msg_at - 1));
    }
    return shown;
  }
};

// gen_id is expected to give the prefix followed by the 32 lowercase hex digits of a version-4
// UUID without hyphens. Two calls must differ, and the empty prefix is checked too.
TEST(Ids, GenIdIsPrefixAndVersion4UuidDigits) {
  for (std::string prefix : {"WORK_", "ATT_", "SUB_", ""}) {
    auto a = lib::util::gen_id(prefix);
    auto b = lib::util::gen_id(prefix);
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), prefix.size() + 32);
    EXPECT_EQ(a.substr(0, prefix.size()), prefix);
    auto digits = a.substr(prefix.size());
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
    // In the hyphen-free form, digit 12 is the UUID version, which is 4 for random UUIDs.
    EXPECT_EQ(digits[12], '4');
    // Digit 16 carries the UUID variant, whose first hex digit is one of 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(digits[16]), std::string::npos) << digits;
  }
}

// The file key must be exactly the 32 bytes of the key file among the program's resources.
TEST(FileKey, IsThe32BytesOfTheKeyFile) {
  auto key = E_KEY();
  // On a wrong size, the message prints the error E_KEY_error reports, so a missing or short key
  // file shows why.
  ASSERT_EQ(key.size(), 32u) << lib::util::E_KEY_error();
  auto file = read_all(platform::resource_dir() / "file.key");
  EXPECT_EQ(std::string(key.begin(), key.end()), file);
  // Equal data pointers show that each call hands back the same buffer rather than reading the
  // file again.
  EXPECT_EQ(E_KEY().data(), key.data());
}

// The first start with no configuration: the load fails, reports it on standard error, writes a
// blank configuration whose project folder is the data directory, and announces the save.
TEST_F(Store, FirstStartWritesABlankConfigWithTheDataDirectory) {
  const fs::path data = APP_DATA.get()->data_path;
  // Removes the shared data directory so no configuration exists when the load runs.
  fs::remove_all(data);
  APP_CONFIG.set(AppConfig{});
  // Clears the global project folder so the test can see the load fill it in with the data
  // directory.
  APP_CONFIG.get()->write()->project_folder.clear();

  // The load reports failure even though it writes a blank configuration for the next start.
  EXPECT_FALSE(lib::util::load_config_encrypted(data));
  EXPECT_EQ(err_lines(), Lines{"Encrypted config not found. Creating a blank one at: \"" + data.string() +
                               "/config.vxc\""});
  EXPECT_EQ(notices(), Lines{"success: Configuration <b>" + data.string() + "/config.vxc</b> saved successfully"});
  EXPECT_EQ(listing(data), std::vector<std::string>{"config.vxc"});
  auto file = read_all(data / "config.vxc");
  // The blank configuration is a default one whose project folder is the data directory.
  AppConfig expected = config_in(data.string());
  EXPECT_EQ(unsealed(file), *model::json::write_pretty(expected));
  // The sealed size is the 12-byte nonce, the pretty JSON and the 16-byte GCM tag. A 200-byte text
  // makes a 228-byte file.
  EXPECT_EQ(file.size(), 12 + model::json::write_pretty(expected)->size() + 16);
  EXPECT_EQ(APP_CONFIG.get()->read()->project_folder, data.string());

  // The second load finds the file the first one wrote and returns it unchanged.
  auto loaded = lib::util::load_config_encrypted(data);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, expected);
  // The data directory lives for the whole process, so it is removed again and later tests start
  // from the same state.
  fs::remove_all(data);
}

TEST_F(Store, ConfigSavesRoundTripWithANewNonceEachTime) {
  AppConfig cfg{.project_folder = (root / "p").string(), .api_key = "secret-key", .user_email = "a@b.c",
                .s3_end_point = "e", .s3_region = "r", .s3_access_key = "ak", .s3_secret_key = "sk"};
  // Saving the same configuration twice must draw a fresh nonce each time: the sizes match, the
  // bytes do not.
  EXPECT_TRUE(lib::util::save_config_encrypted(root, cfg));
  auto first = read_all(root / "config.vxc");
  EXPECT_TRUE(lib::util::save_config_encrypted(root, cfg));
  auto second = read_all(root / "config.vxc");
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second);
  // The API key must never appear as plain bytes in the sealed file.
  EXPECT_EQ(first.find("secret-key"), std::string::npos);
  EXPECT_EQ(*lib::util::load_config_encrypted(root), cfg);
  // No temporary file is left beside the configuration after either save.
  EXPECT_EQ(listing(root), std::vector<std::string>{"config.vxc"});
  EXPECT_TRUE(err_text().empty()) << err_text();
}

// Keeps the setuid, setgid and sticky bits along with the permission bits, so a stray special bit
// would fail a comparison.
unsigned mode_of(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 07777; }

// The configuration holds the API key: its folder and file are for their owner
// only whatever the umask, also over an earlier file or folder open to others
// and a temporary file left behind.
TEST_F(Store, TheConfigurationAndItsFolderAreForTheirOwnerOnly) {
  // Clears the umask for this test and restores it on any exit, including a failed assertion, so
  // other tests keep the usual mask.
  struct Umask {
    mode_t old = ::umask(0);
    ~Umask() { ::umask(old); }
  } open_to_all;
  // Neither "made" nor "data" exists yet; the save must create both.
  const fs::path data = root / "made" / "data";
  lib::util::save_config_encrypted(data, config_in("/p"));
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "config.vxc"), 0600u);
  // Under umask 0 the intermediate folder comes out 0777, which shows that only the data folder
  // itself is narrowed to its owner.
  EXPECT_EQ(mode_of(root / "made"), 0777u) << "the parents are not the program's";

  // Opens the folder, the configuration and a planted temporary file to everyone before the second
  // save.
  fs::permissions(data, fs::perms::all);
  fs::permissions(data / "config.vxc", fs::perms::all);
  write_all(data / "config.tmp", "left behind");
  fs::permissions(data / "config.tmp", fs::perms::all);
  lib::util::save_config_encrypted(data, config_in("/q"));
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "config.vxc"), 0600u);
  // The left-behind temporary file is gone after the save, and only the configuration remains.
  EXPECT_EQ(listing(data), std::vector<std::string>{"config.vxc"});
  EXPECT_EQ(lib::util::load_config_encrypted(data), config_in("/q"));
  EXPECT_TRUE(err_text().empty()) << err_text();
}

// Damaged texts that hold the secret where a reader's error would once have
// quoted it; every loader must report them without showing it.
std::vector<std::pair<const char*, std::string>> damaged_with_secret(std::string_view before, std::string_view after) {
  // Most entries place the secret as the value between head and tail. The flag entry stands alone
  // and ignores both, putting the secret where a boolean belongs.
  const std::string key(kSecret);
  const std::string head(before), tail(after);
  return {
      {"a bad escape", head + "\"" + key + "\\x\"" + tail},
      {"a raw line feed", head + "\"" + key + "\nmore\"" + tail},
      {"text right after the value", head + "\"" + key + "\"tail" + tail},
      {"cut short in the value", head + "\"" + key},
      {"a text where a flag belongs", "{\"is_ref_saved\":\"" + key + "\"}"},
      {"a byte-order mark first", "\xEF\xBB\xBF" + head + "\"" + key + "\"" + tail},
  };
}

TEST_F(Store, SecretsInDamagedFilesNeverReachTheConsole) {
  // The head ends at "api_key", so in each damaged text the secret sits where the key's value
  // would be.
  const std::string config_head = R"({"project_folder":"/p","api_key":)";
  const std::string config_tail = R"(,"user_email":"","s3_end_point":"","s3_region":"","s3_access_key":"","s3_secret_key":""})";
  for (const auto& [what, text] : damaged_with_secret(config_head, config_tail)) {
    write_all(root / "config.vxc", sealed(text));
    EXPECT_FALSE(lib::util::load_config_encrypted(root)) << what;
    // take_err empties the captured error stream, so each damaged text is checked on its own lines
    // only.
    const std::string err = console->take_err();
    // rfind at position 0 is used as a starts-with test: the error must begin with the config
    // parse prefix.
    EXPECT_EQ(err.rfind("Error parsing decrypted config JSON: ", 0), 0u) << what << ": " << err;
    EXPECT_EQ(err.find(kSecret), std::string::npos) << what << ": " << err;
  }
  const std::string project_head = R"({"is_ref_saved":false,"name":)";
  // A complete project tail, so the only damage in each text is the one around the name value.
  const std::string project_tail = R"(,"class_name":"C","id":"W","created_at":"1","class_id":"","submissions":[]})";
  for (const auto& [what, text] : damaged_with_secret(project_head, project_tail)) {
    // Each damaged text in three layouts: plain, sealed gzip, and sealed without compression.
    // Every path the open can take must keep the secret off both streams.
    for (const std::string& content : {text, sealed(gzipped(text)), sealed(text)}) {
      write_all(root / "P.vxp", content);
      EXPECT_FALSE(lib::util::read_project_file((root / "P.vxp").string())) << what;
      const std::string out = console->take_out(), err = console->take_err();
      EXPECT_EQ(out.find(kSecret), std::string::npos) << what << ": " << out;
      EXPECT_EQ(err.find(kSecret), std::string::npos) << what << ": " << err;
    }
  }
}

// Two identical entries with fresh ids, a non-ASCII path and a JSON feedback text, so a round trip
// that loses entries, bytes or escaping shows up as a mismatch.
ProjectFile sample_project(std::string name) {
  ProjectFile p;
  p.name = std::move(name);
  p.is_ref_saved = true;
  p.class_id = "CLASS_1";
  ProjectEntries e;
  e.id = lib::util::gen_id("ATT_");
  e.sid = lib::util::gen_id("SUB_");
  e.path = "/home/t/ä.pdf";
  e.score = 12;
  e.data = R"({"overall":{"total_score":12}})";
  p.submissions = {e, e};
  return p;
}

TEST_F(Store, PlainProjectIsThePrettyJsonAndOpensWithoutDecryption) {
  auto p = sample_project("Essay");
  // The last argument false asks for a plain save.
  lib::util::save_project_encrypt(root, p, false);
  const auto path = root / "Essay.vxp";
  // A plain save is exactly the pretty JSON, with no header or trailer.
  EXPECT_EQ(read_all(path), *model::json::write_pretty(p));
  EXPECT_EQ(notices(), Lines{"success: Project <b>" + path.string() + "</b> saved successfully"});

  auto opened = lib::util::read_project_file(path.string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, p);
  // A plain file opens at the first attempt, so the only output line is "Opening".
  EXPECT_EQ(out_lines(), Lines{"Opening " + path.string()});
  EXPECT_TRUE(err_text().empty()) << err_text();
}

TEST_F(Store, EncryptedProjectIsAGzipMemberUnderTheKey) {
  auto p = sample_project("Essay");
  lib::util::save_project_encrypt(root, p, true);
  const auto path = root / "Essay.vxp";
  auto file = read_all(path);
  auto stream = unsealed(file);
  // The stream must be at least as long as a gzip header and trailer.
  ASSERT_GE(stream.size(), 18u);
  // The first ten bytes must equal the fixed header the save is expected to write, compared byte
  // for byte.
  EXPECT_EQ(stream.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10));
  write_all(root / "stream.gz", stream);
  // The system gzip tool checks that the stream is one complete, valid member. This needs gzip on
  // the path; the call returns 0 on success.
  EXPECT_EQ(std::system(("gzip -t " + (root / "stream.gz").string()).c_str()), 0);
  EXPECT_EQ(*platform::gzip_decompress(std::span(reinterpret_cast<const unsigned char*>(stream.data()),
                                                 stream.size())),
            *model::json::write_pretty(p));

  // A second encrypted save gives the same compressed stream under a new nonce: the same size,
  // different bytes.
  lib::util::save_project_encrypt(root, p, true);
  auto again = read_all(path);
  EXPECT_EQ(again.size(), file.size());
  EXPECT_NE(again, file);

  auto opened = lib::util::read_project_file(path.string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, p);
  // An encrypted file first fails as plain JSON, which the open reports on standard output before
  // it decrypts.
  EXPECT_EQ(out_lines(), (Lines{"Opening " + path.string(), "Not a plain JSON save format."}));
  EXPECT_TRUE(err_text().empty()) << err_text();
}

TEST_F(Store, EncryptedProjectManyChunksLongOpensWhole) {
  auto p = sample_project("Large");
  // Forty copies of the first entry, each given its own id below.
  p.submissions.resize(40, p.submissions.front());
  for (std::size_t i = 0; i < p.submissions.size(); ++i) {
    auto& e = p.submissions[i];
    e.id = "ATT_" + std::to_string(i);
    e.data.clear();
    // Each entry's feedback grows until it reaches two fifths of a decompression chunk, so forty
    // entries come to about sixteen chunks of text.
    for (std::size_t q = 0; e.data.size() < 2 * platform::GunzipBuf::kChunkSize / 5; ++q)
      e.data += "{\"question\": " + std::to_string(q * i) + ", \"feedback\": \"entry " + std::to_string(i) + "\"} ";
  }
  // Checks the test's own premise: the text must span more than 15 chunks, so the open has to read
  // many of them.
  ASSERT_GT(model::json::write_pretty(p)->size(), 15 * platform::GunzipBuf::kChunkSize);
  lib::util::save_project_encrypt(root, p, true);
  auto opened = lib::util::read_project_file((root / "Large.vxp").string());
  ASSERT_TRUE(opened);
  // Compared with == inside EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print the
  // whole large project.
  EXPECT_TRUE(*opened == p);
  EXPECT_TRUE(err_text().empty()) << err_text();
}

TEST_F(Store, TextThatIsNotUtf8IsASerializingErrorAndWritesNothing) {
  auto p = sample_project("Bad");
  p.submissions.front().data = std::string(300000, 'a') + "\xff";  // past the first piece handed on
  for (bool encrypt : {true, false}) {
    (void)console->take_err();
    // Each layout in turn, with the error stream emptied before the save so only its own lines are
    // counted.
    lib::util::save_project_encrypt(root, p, encrypt);
    const Lines err = split_lines(console->take_err());
    // Exactly one error line; no second report follows the serializing error.
    ASSERT_EQ(err.size(), 1u) << encrypt;
    EXPECT_EQ(err[0].rfind("Error serializing config: ", 0), 0u) << err[0];
    // Nothing is written: no project file and no temporary file.
    EXPECT_TRUE(listing(root).empty());
    // No notice at all, neither success nor warning.
    EXPECT_TRUE(notices().empty());
  }
}

// A project of one entry, with the job the service took for it (or none).
ProjectFile one_entry_project(std::string job_id) {
  // Fixed values throughout, so a save's text can be compared byte for byte with kFileBeforeJobs.
  ProjectFile p;
  p.name = "Jobs";
  p.id = "WORK_1";
  p.created_at = "1700000000";
  p.class_id = "CLASS_1";
  ProjectEntries e;
  e.id = "ATT_1";
  e.sid = "SUB_1";
  e.is_name_saved = true;
  e.path = "/s/a.pdf";
  e.name = "Ada";
  e.score = 3;
  e.data = "{}";
  // An empty job id stands for an entry with no job.
  e.job_id = std::move(job_id);
  p.submissions = {e};
  return p;
}

// That project's file as the program wrote it before entries held a job.
const std::string kFileBeforeJobs = R"({
  "is_ref_saved": false,
  "name": "Jobs",
  "class_name": "Class 1-2",
  "id": "WORK_1",
  "created_at": "1700000000",
  "class_id": "CLASS_1",
  "submissions": [
    {
      "id": "ATT_1",
      "sid": "SUB_1",
      "is_queued": false,
      "is_processing": false,
      "is_new": false,
      "is_uploaded": false,
      "is_marked": false,
      "is_name_saved": true,
      "path": "/s/a.pdf",
      "name": "Ada",
      "is_auto_name": false,
      "score": 3,
      "data": "{}"
    }
  ]
})";

// An entry's job is written last, and only when there is one: the files of a
// project with no pending job keep their bytes, and files written before entries
// held a job open as they did.
TEST_F(Store, AnEntrysJobIsWrittenLastAndOnlyWhenThereIsOne) {
  std::string with_job = kFileBeforeJobs;
  // Inserts the job right after the data member. 12 is the length of `"data": "{}"`, so the
  // insertion lands after its closing quote and the job becomes the entry's last member.
  with_job.insert(with_job.find("\"data\": \"{}\"") + 12, ",\n      \"job_id\": \"JOB_1\"");
  const auto path = root / "Jobs.vxp";
  using Written = std::pair<std::string, std::string>;  // the job, the text of the file
  // Two rows: with no job, the save must give the older text byte for byte; with a job, the same
  // text plus the one member.
  for (const auto& [job, text] : {Written{"", kFileBeforeJobs}, Written{"JOB_1", with_job}}) {
    for (bool encrypt : {false, true}) {
      SCOPED_TRACE(job + (encrypt ? " encrypted" : " plain"));
      const ProjectFile p = one_entry_project(job);
      // Each save must report Written before its bytes are checked.
      ASSERT_EQ(lib::util::save_project_encrypt(root, p, encrypt), lib::util::ProjectWrite::Written);
      const std::string file = read_all(path);
      // The compressed stream depends on the text alone.
      EXPECT_EQ(encrypt ? unsealed(file) : file, encrypt ? gzipped(text) : text);
      // Every layout written opens back to the project it was made from.
      auto opened = lib::util::read_project_file(path.string());
      ASSERT_TRUE(opened);
      EXPECT_EQ(*opened, p);
    }
  }
  // Files in the older format, in each of the three layouts, open as the project with an empty
  // job.
  for (const std::string& content : {kFileBeforeJobs, sealed(gzipped(kFileBeforeJobs)), sealed(kFileBeforeJobs)}) {
    write_all(path, content);
    auto opened = lib::util::read_project_file(path.string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, one_entry_project(""));
  }
}

// The open reads no text, and no file, longer than platform::kReadLimit: a save
// never leaves a file that no later open reads. Each layout on its own: a text
// at the limit is 128 MiB.
class StoreLimit : public Store, public testing::WithParamInterface<bool> {};

TEST_P(StoreLimit, ASaveTooLargeToOpenAgainWritesNothing) {
  const bool encrypt = GetParam();
  ProjectFile p = sample_project("Large");
  // Eight entries with their feedback emptied, so the pretty text here measures everything but the
  // feedback.
  constexpr std::size_t kEntries = 8;
  p.submissions.resize(kEntries, p.submissions.front());
  for (auto& e : p.submissions) e.data.clear();
  // Eight entries of about 16 MiB of feedback each: a text of exactly the limit.
  const std::size_t fill = platform::kReadLimit - model::json::write_pretty(p)->size();
  for (std::size_t i = 0; i < kEntries; ++i)
    p.submissions[i].data.assign(fill / kEntries + (i + 1 == kEntries ? fill % kEntries : 0), 'a');
  const auto path = root / "Large.vxp";

  // At exactly the limit the save goes through.
  ASSERT_EQ(lib::util::save_project_encrypt(root, p, encrypt), lib::util::ProjectWrite::Written);
  EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + path.string() + "</b> saved successfully"});
  if (!encrypt) {
    // Only the plain file equals the text; an encrypted file is compressed and sealed, so its size
    // says nothing about the limit.
    EXPECT_EQ(fs::file_size(path), platform::kReadLimit);
  }
  auto opened = lib::util::read_project_file(path.string());
  ASSERT_TRUE(opened) << err_text();
  // == rather than EXPECT_EQ, so a failure does not print a project of the limit's size.
  EXPECT_TRUE(*opened == p);
  // Frees the opened copy before the next step, so two projects of this size are not held at once.
  opened.reset();

  // One byte more: refused, and the file there stays as it was.
  const auto before = platform::file_stamp(path);
  // One byte past the limit.
  p.submissions.back().data += 'a';
  // The project is moved in here and not used afterward.
  EXPECT_EQ(lib::util::save_project_encrypt(root, std::move(p), encrypt), lib::util::ProjectWrite::Failed);
  EXPECT_EQ(take_notices(), Lines{"warning: Project <b>" + path.string() +
                                  "</b> is too large to be opened again. Nothing was written."});
  EXPECT_EQ(platform::file_stamp(path), before);  // the same file, neither replaced nor touched
  EXPECT_EQ(listing(root), std::vector<std::string>{"Large.vxp"});
  EXPECT_TRUE(err_text().empty()) << err_text();
}

// Runs the limit test once per layout, with the case named "plain" or "encrypted".
INSTANTIATE_TEST_SUITE_P(Layouts, StoreLimit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "encrypted" : "plain"; });

// "Processing" is a run's hold on an entry in one window: no file keeps it, and a
// file that holds it (any layout) opens without it, or no run would take the
// entry again.
TEST_F(Store, NoProjectFileKeepsAnEntryMarkedAsProcessing) {
  auto p = sample_project("Busy");
  p.submissions.front().is_processing = true;
  // The project with every processing mark cleared: what each save writes and each open returns.
  auto released = p;
  for (auto& e : released.submissions) e.is_processing = false;
  const auto path = root / "Busy.vxp";

  for (bool encrypt : {false, true}) {
    // The same project is saved in each layout in turn.
    lib::util::save_project_encrypt(root, p, encrypt);
    if (!encrypt) {
      // In the plain layout the file itself already lacks the mark.
      EXPECT_EQ(read_all(path), *model::json::write_pretty(released));
    }
    auto opened = lib::util::read_project_file(path.string());
    ASSERT_TRUE(opened) << encrypt;
    EXPECT_EQ(*opened, released) << encrypt;
  }
  // Files that hold the mark, planted in each layout, still open with it cleared.
  const std::string text = *model::json::write_pretty(p);
  for (const std::string& content : {text, sealed(gzipped(text)), sealed(text)}) {
    write_all(path, content);
    auto opened = lib::util::read_project_file(path.string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, released);
  }
}

TEST_F(Store, EncryptedUncompressedProjectOpensAfterTheDecompressionLine) {
  auto p = sample_project("Raw");
  // Sealed without gzip: decompression fails, the open falls back to parsing the raw text, and it
  // reports exactly one error line.
  write_all(root / "raw.vxp", sealed(*model::json::write_pretty(p)));
  auto opened = lib::util::read_project_file((root / "raw.vxp").string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, p);
  ASSERT_EQ(err_lines().size(), 1u);
  EXPECT_EQ(err_lines()[0].rfind("Decompression failed, trying to parse as raw JSON: ", 0), 0u) << err_text();
}

TEST_F(Store, ProjectStemStaysInTheFolder) {
  struct Case {
    const char* name;
    const char* file;
  };
  // Slash and backslash both become "_". ".." has no separator, so it stays as the stem and gives
  // "...vxp".
  for (auto c : {Case{"a/b", "a_b.vxp"}, Case{"/x", "_x.vxp"}, Case{"../../etc", ".._.._etc.vxp"},
                 Case{"a\\b", "a_b.vxp"}, Case{"..", "...vxp"}}) {
    // project_file_path must give the same name the save then writes.
    EXPECT_EQ(lib::util::project_file_path(root, c.name), root / c.file);
    lib::util::save_project_encrypt(root, sample_project(c.name), false);
    EXPECT_TRUE(fs::is_regular_file(root / c.file)) << c.name;
  }
  EXPECT_EQ(listing(root).size(), 4u);  // "a/b" and "a\b" share a stem

  // With no project given, the save writes the default "Sample Assessment" project, whose id
  // starts with WORK_.
  lib::util::save_project_encrypt(root, std::nullopt, true);
  auto opened = lib::util::read_project_file((root / "Sample Assessment.vxp").string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->name, "Sample Assessment");
  EXPECT_EQ(opened->id.rfind("WORK_", 0), 0u);
}

// The system ends a path at a NUL: cut there, a name would name another file
// of the folder, and a save would replace it with the project.
TEST_F(Store, ANulInTheNameNamesNoOtherFile) {
  using namespace std::string_literals;
  // The file that a name cut at its NUL would hit.
  write_all(root / "notes.docx", "the teacher's notes");
  struct Case {
    std::string name;
    const char* file;
  };
  // Each NUL becomes "_", whether it stands first, in the middle or last.
  for (const auto& c : {Case{"\0notes.docx"s, "_notes.docx.vxp"}, Case{"notes.docx\0x"s, "notes.docx_x.vxp"},
                        Case{"notes.docx\0"s, "notes.docx_.vxp"}}) {
    for (bool encrypt : {false, true}) {
      lib::util::save_project_encrypt(root, sample_project(c.name), encrypt);
      auto opened = lib::util::read_project_file((root / c.file).string());
      // The name, NUL included, survives the round trip in both layouts.
      EXPECT_TRUE(opened && opened->name == c.name) << c.file << err_text();
    }
  }
  // The teacher's file keeps its bytes through every save.
  EXPECT_EQ(read_all(root / "notes.docx"), "the teacher's notes");
  EXPECT_EQ(listing(root),
            (std::vector<std::string>{"_notes.docx.vxp", "notes.docx", "notes.docx_.vxp", "notes.docx_x.vxp"}));
}

// A link planted at the temporary name (a shared or synced folder) is removed,
// never written through: what it points at, outside the folder, stays as it is.
TEST_F(Store, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  // outside is a file beyond the project folder. nowhere is a path that must never come into
  // existence.
  const fs::path folder = root / "project", outside = root / "outside.txt", nowhere = root / "made-by-link";
  // Makes the check for one layout. encrypt is captured by value because project_saved returns
  // before the check runs; folder outlives the cases and is captured by reference.
  auto project_saved = [&](bool encrypt) {
    return [&, encrypt] {
      lib::util::save_project_encrypt(folder, sample_project("P"), encrypt);
      auto opened = lib::util::read_project_file((folder / "P.vxp").string());
      return opened && opened->name == "P";
    };
  };
  struct Case {
    const char* what;
    const char* temporary;
    const char* target;
    std::function<bool()> save_and_read_back;
  };
  // Both project layouts plant their link at P.tmp; the configuration plants it at config.tmp.
  const Case cases[] = {
      {"plain project", "P.tmp", "P.vxp", project_saved(false)},
      {"encrypted project", "P.tmp", "P.vxp", project_saved(true)},
      {"configuration", "config.tmp", "config.vxc",
       [&] {
         lib::util::save_config_encrypted(folder, config_in("/p"));
         return lib::util::load_config_encrypted(folder) == config_in("/p");
       }},
  };
  for (const auto& c : cases) {
    for (const fs::path& pointed : {outside, nowhere}) {
      // Each case and link target starts from an empty folder and a fresh outside file.
      fs::remove_all(folder);
      fs::create_directories(folder);
      write_all(outside, "not the program's");
      // The link at the temporary name points either at the existing outside file or at a path
      // that does not exist.
      fs::create_symlink(pointed, folder / c.temporary);
      EXPECT_TRUE(c.save_and_read_back()) << c.what;
      EXPECT_EQ(read_all(outside), "not the program's") << c.what;
      EXPECT_FALSE(fs::exists(nowhere)) << c.what;
      // Only the target is left; the link is gone.
      EXPECT_EQ(listing(folder), std::vector<std::string>{c.target}) << c.what;
      // symlink_status, so a link left at the target would fail here rather than be followed.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.target))) << c.what;
    }
  }
  EXPECT_TRUE(err_text().empty()) << err_text();
}

TEST_F(Store, NoticePathUsesForwardSlashesAndIsEscaped) {
  // A backslash and the three markup characters in the folder's own name.
  const auto folder = root / "we\\ird&<x>";
  fs::create_directories(folder);
  lib::util::save_project_encrypt(folder, sample_project("P"), false);
  // The notice shows the backslash as a forward slash, and &, < and > as their HTML entities.
  EXPECT_EQ(notices(), Lines{"success: Project <b>" + root.string() + "/we/ird&amp;&lt;x&gt;/P.vxp</b> saved successfully"});
}

// Every failure: the exact lines on the exact stream, the notices, the old
// file unchanged and no temporary file left.
struct FailureCase {
  // Also becomes the test's name through case_name.
  const char* what;
  // Prepares the folder; returns the file (or folder) whose bytes must survive.
  std::function<fs::path(const fs::path& root)> setup;
  // Runs the operation that must fail, on the folder setup prepared.
  std::function<void(const fs::path& root)> act;
  Lines out;            // exact
  // Only prefixes are compared, because the lines may end with system error messages.
  Lines err_prefixes;   // each line starts with its prefix
  Lines notices;        // exact
};

// GoogleTest prints a parameter through PrintTo; only the description is shown.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

// The pretty JSON of a valid configuration, which the config rows seal or damage.
const std::string kValidConfig = *model::json::write_pretty(config_in("/p"));
// The project the failures save, and its file as an earlier save wrote it.
const ProjectFile kProject = sample_project("P");
// The text of kProject, which the project rows compress, seal, cut or alter.
const std::string kProjectJson = *model::json::write_pretty(kProject);

// Each load row expects the load to report failure.
void load_config(const fs::path& root) { EXPECT_FALSE(lib::util::load_config_encrypted(root)); }
// Every save of the table fails: it says so to its caller.
void save_config(const fs::path& root) { EXPECT_FALSE(lib::util::save_config_encrypted(root, config_in("/p"))); }
// Each open row expects the open to return no project.
void open_project(const fs::path& root) { EXPECT_FALSE(lib::util::read_project_file((root / "P.vxp").string())); }
// The project rows always save encrypted.
void save_project(const fs::path& root) { lib::util::save_project_encrypt(root, kProject, true); }

// Returns the file, so the test checks that its bytes survive the operation.
fs::path config_with(const fs::path& root, std::string_view bytes) {
  write_all(root / "config.vxc", bytes);
  return root / "config.vxc";
}
fs::path project_with(const fs::path& root, std::string_view bytes) {
  write_all(root / "P.vxp", bytes);
  return root / "P.vxp";
}
// Toggles the lowest bit of one byte, which a GCM open must then refuse. Offset 0 hits the nonce;
// offsets 20 and 40 lie past it, in the ciphertext.
std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}
// Seals under a fresh random 32-byte key, so the file is well formed but opens under no key the
// program holds.
std::string other_key_sealed(std::string_view plain) {
  unsigned char other[32];
  platform::random_bytes(other);
  return sealed_with(other, plain);
}
// A non-empty folder where the target should be: the rename fails.
using support::folder_at;


// head, count bytes of fill (in whole MiB) and tail, compressed by the save's
// own writer and sealed under the file key: a file of about count / 1000 bytes.
std::string sealed_bomb(std::string_view head, char fill, std::size_t count, std::string_view tail) {
  platform::GzipWriter gz;
  gz.write(head);
  // A run of one MiB of the fill character.
  const std::string run(std::size_t{1} << 20, fill);
  // Writes whole runs until at least count bytes are in. A count of 3 MiB plus one byte writes
  // four runs, so kReadLimit + 1 writes one run past the limit.
  for (std::size_t n = 0; n < count; n += run.size()) gz.write(run);
  gz.write(tail);
  auto stream = gz.finish();
  return sealed(std::string(stream.bytes.begin(), stream.bytes.end()));
}

// The project behind padding white space that inflates to more than padding bytes.
std::string padded_project(std::size_t padding) {
  // "{", then the spaces, then the JSON after its first brace: still valid JSON, with the project
  // behind the white space.
  return sealed_bomb("{", ' ', padding, std::string_view(kProjectJson).substr(1));
}

// Returns the folder rather than the FIFO, so the snapshot compares names and never opens the
// FIFO, which would block.
fs::path fifo_at(const fs::path& p) {
  EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
  return p.parent_path();
}

// Opens a file other than P.vxp and expects no project.
void open_named(const fs::path& root, const char* name) {
  EXPECT_FALSE(lib::util::read_project_file((root / name).string()));
}

// The decryption error prefix; the rest of the line varies.
const std::string kDecryptFailed = "Decryption/authentication failed: ";
// The line standard output carries when a file is not plain JSON and the open goes on to decrypt
// it.
const std::string kPlainNot = "Not a plain JSON save format.";

std::vector<FailureCase> failure_cases() {
  return {
      {"config of 11 bytes", [](auto& r) { return config_with(r, std::string(11, 'x')); }, load_config, {},
       {"Config file too short to contain nonce"}, {}},
      {"config of exactly 12 bytes", [](auto& r) { return config_with(r, std::string(12, 'x')); }, load_config, {},
       {kDecryptFailed}, {}},
      {"config under another key", [](auto& r) { return config_with(r, other_key_sealed(kValidConfig)); },
       load_config, {}, {kDecryptFailed}, {}},
      {"config with one byte changed", [](auto& r) { return config_with(r, flipped(sealed(kValidConfig), 20)); },
       load_config, {}, {kDecryptFailed}, {}},
      {"config with a changed nonce", [](auto& r) { return config_with(r, flipped(sealed(kValidConfig), 0)); },
       load_config, {}, {kDecryptFailed}, {}},
      {"config JSON lacking a field",
       [](auto& r) {
         // Removes the s3_region member along with its preceding comma, relying on write_pretty's
         // two-space indent.
         auto text = kValidConfig;
         text.erase(text.find(",\n  \"s3_region\""), std::string(",\n  \"s3_region\": \"\"").size());
         return config_with(r, sealed(text));
       },
       load_config, {}, {"Error parsing decrypted config JSON: missing field `s3_region`"}, {}},
      {"config that is a folder", [](auto& r) { return folder_at(r / "config.vxc"); }, load_config, {},
       {"Error reading config file: "}, {}},
      {"config folder that cannot be made",
       [](auto& r) {
         // A regular file where a parent of the config folder would have to be, so creating
         // "file/sub" fails.
         write_all(r / "file", "x");
         return r / "file";
       },
       [](auto& r) { save_config(r / "file" / "sub"); }, {}, {"Error creating config directory: "},
       {"warning: Error creating config directory"}},
      {"config folder that cannot be written", [](auto& r) { return r; }, [](auto&) { save_config("/proc/self"); },
       {}, {"Error writing encrypted config file: "}, {}},
      {"config write failing part-way", [](auto& r) { return config_with(r, sealed(kValidConfig)); },
       [](auto& r) {
         // The limit lives only through the save call, so the checks after act are unaffected.
         test_support::SmallFileLimit limit(8);
         save_config(r);
       },
       {}, {"Error writing encrypted config file: "}, {}},
      {"config that is a FIFO", [](auto& r) { return fifo_at(r / "config.vxc"); }, load_config, {},
       {"Error reading config file: not a regular file"}, {}},
      {"config link to a device",
       [](auto& r) {
         // Reading a device through a link would never end, so the load must reject it as not a
         // regular file.
         fs::create_symlink("/dev/zero", r / "config.vxc");
         // Returns the folder, whose listing must stay the same; the link is never read through.
         return r;
       },
       load_config, {}, {"Error reading config file: not a regular file"}, {}},
      {"config rename that fails", [](auto& r) { return folder_at(r / "config.vxc"); }, save_config, {},
       {"Error renaming temp config file: "}, {}},
      {"config temporary name taken by a folder",
       [](auto& r) {
         // A folder at the temporary name, with a valid configuration at the target that must
         // survive.
         folder_at(r / "config.tmp");
         return config_with(r, sealed(kValidConfig));
       },
       save_config, {}, {"Error writing encrypted config file: "}, {}},

      {"empty project file", [](auto& r) { return project_with(r, ""); }, open_project, {kPlainNot},
       {"Project file too short to contain nonce"}, {}},
      {"project of 11 bytes", [](auto& r) { return project_with(r, "not json!!!"); }, open_project, {kPlainNot},
       {"Project file too short to contain nonce"}, {}},
      {"project of exactly 12 bytes", [](auto& r) { return project_with(r, std::string(12, '\0')); },
       open_project, {kPlainNot}, {kDecryptFailed}, {}},
      {"project under another key", [](auto& r) { return project_with(r, other_key_sealed(gzipped(kProjectJson))); },
       open_project, {kPlainNot}, {kDecryptFailed}, {}},
      {"project with one byte changed",
       [](auto& r) { return project_with(r, flipped(sealed(gzipped(kProjectJson)), 40)); }, open_project,
       {kPlainNot}, {kDecryptFailed}, {}},
      {"plain project with trailing text", [](auto& r) { return project_with(r, kProjectJson + "\nx"); },
       open_project, {kPlainNot}, {kDecryptFailed}, {}},
      {"encrypted project nested too deep",
       [](auto& r) {
         // kMaxDepth brackets inside the outer object nest one level deeper than the limit.
         const std::string deep = std::string(model::json::kMaxDepth, '[') + std::string(model::json::kMaxDepth, ']');
         // Puts the deep member first, joining "{" to the project text after its brace.
         return project_with(r, sealed(gzipped("{\"extra\": " + deep + "," + kProjectJson.substr(1))));
       },
       open_project, {kPlainNot},
       {"Error parsing config JSON after decryption/decompression: nested deeper than 128 levels"}, {}},
      {"encrypted project lacking a field",
       [](auto& r) {
         auto text = kProjectJson;
         // Erases from "class_id" up to "submissions", taking the member and its trailing comma
         // with it.
         text.erase(text.find("\"class_id\""), text.find("\"submissions\"") - text.find("\"class_id\""));
         return project_with(r, sealed(gzipped(text)));
       },
       open_project, {kPlainNot},
       {"Error parsing config JSON after decryption/decompression: missing field `class_id`"}, {}},
      {"encrypted damaged gzip",
       [](auto& r) {
         auto gz = gzipped(kProjectJson);
         // Half of the stream: a gzip member cut short.
         return project_with(r, sealed(gz.substr(0, gz.size() / 2)));
       },
       open_project, {kPlainNot},
       {"Decompression failed, trying to parse as raw JSON: ",
        "Error parsing config JSON after decryption/decompression: "},
       {}},
      {"encrypted gzip with a wrong checksum",
       [](auto& r) {
         auto gz = gzipped(kProjectJson);
         // Six bytes from the end falls in the gzip trailer's CRC-32, so the data inflates but
         // fails its check.
         return project_with(r, sealed(flipped(gz, gz.size() - 6)));
       },
       open_project, {kPlainNot},
       {"Decompression failed, trying to parse as raw JSON: ",
        "Error parsing config JSON after decryption/decompression: "},
       {}},
      {"project file missing", [](auto& r) { return r; }, open_project, {},
       {"Encrypted project not found. Creating a blank one at: \""}, {}},
      {"project file that is a folder", [](auto& r) { return folder_at(r / "P.vxp"); }, open_project, {},
       {"Error reading data file: "}, {}},
      {"project that is a FIFO", [](auto& r) { return fifo_at(r / "x.vxp"); },
       [](auto& r) { open_named(r, "x.vxp"); }, {}, {"Error reading data file: not a regular file"}, {}},
      {"project link to a device",
       [](auto& r) {
         // A link to a device under another name; opening it must fail as not a regular file.
         fs::create_symlink("/dev/zero", r / "y.vxp");
         return r;
       },
       [](auto& r) { open_named(r, "y.vxp"); }, {}, {"Error reading data file: not a regular file"}, {}},
      {"project a byte over the read limit",
       [](auto& r) {
         // Valid text, then grown sparsely to one byte past the limit.
         write_all(r / "P.vxp", kProjectJson);
         fs::resize_file(r / "P.vxp", platform::kReadLimit + 1);  // sparse: no disk space taken
         return r;
       },
       open_project, {}, {"Error reading data file: larger than "}, {}},
      {"encrypted project inflating past the read limit",
       [](auto& r) { return project_with(r, padded_project(platform::kReadLimit + 1)); }, open_project, {kPlainNot},
       {"Error parsing config JSON after decryption/decompression: inflated data larger than "}, {}},
      {"project folder missing", [](auto& r) { return r; }, [](auto& r) { save_project(r / "missing"); }, {},
       {"Error writing config file: "}, {"warning: Failed to write into temp file"}},
      {"project folder that cannot be written", [](auto& r) { return r; },
       [](auto&) { save_project("/proc/self"); }, {}, {"Error writing config file: "},
       {"warning: Failed to write into temp file"}},
      {"project write failing part-way", [](auto& r) { return project_with(r, kProjectJson); },
       [](auto& r) {
         test_support::SmallFileLimit limit(8);
         save_project(r);
       },
       {}, {"Error writing config file: "}, {"warning: Failed to write into temp file"}},
      {"project rename that fails", [](auto& r) { return folder_at(r / "P.vxp"); }, save_project, {},
       {"Error renaming temp config file: "}, {"warning: Failed to rename from temp file"}},
  };
}

// The failure table, run as a parameterized suite with the Store fixture.
class StoreFailures : public Store, public testing::WithParamInterface<FailureCase> {};

// Bytes of a file, or the names of a folder's entries.
std::string snapshot(const fs::path& p) {
  // A folder is compared by its entry names, so a rename onto it or a write into it shows as a
  // change.
  if (fs::is_directory(p)) {
    std::string names;
    for (auto& n : listing(p)) names += n + "\n";
    return names;
  }
  return read_all(p);
}

TEST_P(StoreFailures, ReportAndLeaveTheOldFile) {
  const auto& c = GetParam();
  // setup returns what must survive; both it and the folder listing are recorded before the
  // operation.
  const fs::path kept = c.setup(root);
  const std::string before = snapshot(kept);
  const auto files_before = listing(root);

  alarm(60);  // a case that blocks (a FIFO opened for reading) ends the program, not the run
  c.act(root);
  // Cancels the alarm once the operation returns.
  alarm(0);

  auto out = out_lines();
  // Opening a project always starts with its "Opening" line.
  if (!out.empty() && out[0].rfind("Opening ", 0) == 0) out.erase(out.begin());
  EXPECT_EQ(out, c.out);
  auto err = err_lines();
  // The line count is asserted first, so the prefix loop cannot index past either list.
  ASSERT_EQ(err.size(), c.err_prefixes.size()) << err_text();
  for (std::size_t i = 0; i < err.size(); ++i)
    EXPECT_EQ(err[i].rfind(c.err_prefixes[i], 0), 0u) << err[i];
  EXPECT_EQ(notices(), c.notices);
  // The file or folder setup named is unchanged.
  EXPECT_EQ(snapshot(kept), before);
  // No temporary file or other new entry is left in the folder.
  EXPECT_EQ(listing(root), files_before);
}

// A table row's test name: its description with every other character as "_".
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  // Every character that is not a letter or digit becomes "_", since GoogleTest names allow only
  // those. "config of 11 bytes" becomes "config_of_11_bytes".
  for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// One test per row of failure_cases, named from its description.
INSTANTIATE_TEST_SUITE_P(Cases, StoreFailures, testing::ValuesIn(failure_cases()), case_name<FailureCase>);

// Two projects of one title share a file stem. A write replaces the file there
// only when it holds the same project (class, assessment id and creation time)
// or no submission; anything else, a file that cannot be read included, stays.
struct TargetCase {
  const char* what;
  // Called again for each layout, so random keys and nonces are drawn afresh.
  std::function<std::string()> bytes;  // the file already at the target
  // Whether the save may replace the file.
  bool replaced;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.what; }

// The project being saved: 9A's "Essay 1".
ProjectFile essay_of_9a() {
  ProjectFile p = sample_project("Essay 1");
  p.class_id = "CLASS_9A";
  p.id = "WORK_9A_E1";
  p.created_at = "1700000000";
  return p;
}

// The pretty JSON of a project, as a save in the plain layout writes it.
std::string pretty(const ProjectFile& p) { return *model::json::write_pretty(p); }

// Its members as a hand edit may leave them: submissions first.
std::string reordered(const ProjectFile& p) {
  // ordered_json keeps the file's member order; the new object takes submissions first, then every
  // other member in the order it had.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(pretty(p));
  nlohmann::ordered_json out;
  out["submissions"] = j["submissions"];
  for (auto& [k, v] : j.items())
    if (k != "submissions") out[k] = v;
  // Dumped with a two-space indent, in a member order the save never writes.
  return out.dump(2);
}

std::vector<TargetCase> target_cases() {
  // The same title in another class, with another assessment id.
  auto other_class = [] {
    ProjectFile p = essay_of_9a();
    p.class_id = "CLASS_9B";
    p.id = "WORK_9B_E1";
    return p;
  };
  // The same class and assessment id with a later creation time, trimmed to one submission.
  auto created_again = [] {
    ProjectFile p = essay_of_9a();
    p.created_at = "1700000001";
    p.submissions.resize(1);
    return p;
  };
  // Takes its project by value and returns it with no submissions.
  auto without_entries = [](ProjectFile p) {
    p.submissions.clear();
    return p;
  };
  return {
      {"another class's project of the title, plain", [=] { return pretty(other_class()); }, false},
      {"another class's project of the title, encrypted", [=] { return sealed(gzipped(pretty(other_class()))); },
       false},
      {"a second creation of the class and assessment", [=] { return sealed(gzipped(pretty(created_again()))); },
       false},
      {"another project, encrypted without compression", [=] { return sealed(pretty(other_class())); }, false},
      {"another project, submissions first", [=] { return reordered(other_class()); }, false},
      {"another project as an array",
       [=] {
         // The member values in their order with their keys dropped: a JSON array rather than a
         // project object.
         const auto members = nlohmann::ordered_json::parse(pretty(other_class()));
         nlohmann::ordered_json values = nlohmann::ordered_json::array();
         for (const auto& v : members) values.push_back(v);
         return values.dump();
       },
       false},
      {"a project under another installation's key", [=] { return other_key_sealed(gzipped(pretty(essay_of_9a()))); },
       false},
      {"text that is not a project", [] { return std::string("notes for Essay 1, not a project"); }, false},
      {"an empty file", [] { return std::string(); }, false},
      {"another project without entries, cut short",
       [=] { return pretty(without_entries(other_class())).substr(0, pretty(without_entries(other_class())).size() - 2); },
       false},
      {"another project without entries, text after it",
       [=] { return pretty(without_entries(other_class())) + "x"; }, false},
      {"another project with no submission", [=] { return pretty(without_entries(other_class())); }, true},
      {"another project with no submission, encrypted",
       [=] { return sealed(gzipped(pretty(without_entries(other_class())))); }, true},
      {"the same project written by another window", [] { return sealed(gzipped(pretty(essay_of_9a()))); }, true},
      {"the same project, submissions first", [] { return reordered(essay_of_9a()); }, true},
      {"a project without entries that inflates past the read limit",
       [=] {
         // A project without entries, but one that inflates past the limit. It cannot be read, so
         // it is not known to be free, and it stays.
         return sealed_bomb("{", ' ', platform::kReadLimit, pretty(without_entries(essay_of_9a())).substr(1));
       },
       false},
  };
}

// The target table, run as a parameterized suite with the Store fixture.
class StoreTargets : public Store, public testing::WithParamInterface<TargetCase> {};

TEST_P(StoreTargets, ReplaceOnlyTheSameProjectOrOneWithoutSubmissions) {
  const auto& c = GetParam();
  const fs::path file = root / "Essay 1.vxp";
  // A third entry with a new id makes the saved project differ from every file the cases plant.
  ProjectFile mine = essay_of_9a();
  mine.submissions.push_back(mine.submissions.front());
  mine.submissions.back().id = "ATT_third";
  for (bool encrypt : {false, true}) {
    lib::util::let_go_project_file();  // this window has not read or written the file
    // Drawn again for each layout, so the planted file is recorded exactly as written.
    const std::string before = c.bytes();
    write_all(file, before);
    (void)take_notices();

    // The save of a project of 9A, into a folder whose stem file comes from the case.
    const auto result = lib::util::save_project_encrypt(root, mine, encrypt);

    // Only the stem file: no temporary file and no numbered name, since no free name is asked for.
    EXPECT_EQ(listing(root), std::vector<std::string>{"Essay 1.vxp"}) << encrypt;
    if (c.replaced) {
      EXPECT_EQ(result, lib::util::ProjectWrite::Written) << encrypt;
      auto now = lib::util::read_project_file(file.string());
      ASSERT_TRUE(now) << encrypt;
      EXPECT_EQ(*now, mine) << encrypt;
      EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + file.string() + "</b> saved successfully"}) << encrypt;
    } else {
      EXPECT_EQ(result, lib::util::ProjectWrite::Refused) << encrypt;
      // Compared with == so a failure does not print the planted bytes.
      EXPECT_TRUE(read_all(file) == before) << encrypt << ": the earlier file changed";
      EXPECT_EQ(take_notices(), Lines{"warning: Project <b>" + file.string() +
                                      "</b> holds another project. Nothing was written."})
          << encrypt;
    }
  }
  // Neither outcome writes to standard error.
  EXPECT_TRUE(err_text().empty()) << err_text();
}

// One test per row of target_cases, named from its description.
INSTANTIATE_TEST_SUITE_P(Cases, StoreTargets, testing::ValuesIn(target_cases()), case_name<TargetCase>);

// The file the project was opened from or last wrote is its own: a project
// opened from a copy renamed by hand goes back to that copy when the file of its
// stem holds another project, as long as the copy still holds it; a new project
// lets go of it.
TEST_F(Store, ARenamedCopyIsWrittenBackWhileItHoldsTheProject) {
  const fs::path theirs = root / "Essay 1.vxp", copy = root / "Essay 1 (mine).vxp";
  ProjectFile other = essay_of_9a();
  other.class_id = "CLASS_9B";
  // Another class's project, sealed, at the stem; its bytes are kept for comparison.
  const std::string other_bytes = sealed(gzipped(pretty(other)));
  write_all(theirs, other_bytes);
  ProjectFile mine = essay_of_9a();
  write_all(copy, sealed(gzipped(pretty(mine))));
  lib::util::hold_project_file(copy, platform::file_stamp(copy), mine);  // as the open does

  // Each change of name makes the next save's file tell apart from the one before.
  mine.submissions.front().name = "Ada";
  // The stem holds another project, yet the save succeeds by going back to the held copy.
  EXPECT_EQ(lib::util::save_project_encrypt(root, mine, true), lib::util::ProjectWrite::Written);
  EXPECT_EQ(*lib::util::read_project_file(copy.string()), mine);
  EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + copy.string() + "</b> saved successfully"});
  mine.submissions.front().name = "Grace";
  // A plain save goes back to the copy as well.
  EXPECT_EQ(lib::util::save_project_encrypt(root, mine, false), lib::util::ProjectWrite::Written) << "and again";
  EXPECT_EQ(*lib::util::read_project_file(copy.string()), mine);
  // Through both saves, the stem file keeps its bytes.
  EXPECT_TRUE(read_all(theirs) == other_bytes);

  // The copy replaced by another project: it holds this one no longer.
  const std::string copy_bytes = pretty(other);
  write_all(copy, copy_bytes);
  (void)take_notices();
  // Refused: the warning names the stem file, since the copy is no longer this project's.
  EXPECT_EQ(lib::util::save_project_encrypt(root, mine, true), lib::util::ProjectWrite::Refused);
  EXPECT_EQ(take_notices(),
            Lines{"warning: Project <b>" + theirs.string() + "</b> holds another project. Nothing was written."});
  // The copy keeps the other project's bytes.
  EXPECT_EQ(read_all(copy), copy_bytes);

  // A new project lets go of the copy, unchanged as it is.
  write_all(copy, sealed(gzipped(pretty(mine))));
  // Held again, then let go at once, as a new project would.
  lib::util::hold_project_file(copy, platform::file_stamp(copy), mine);
  lib::util::let_go_project_file();
  ProjectFile fresh = essay_of_9a();
  // A different creation time, so neither file holds this project.
  fresh.created_at = "1700000005";
  // Refused: the stem holds another project, and nothing is held any more.
  EXPECT_EQ(lib::util::save_project_encrypt(root, fresh, true), lib::util::ProjectWrite::Refused);
  EXPECT_TRUE(read_all(theirs) == other_bytes);
  EXPECT_EQ(*lib::util::read_project_file(copy.string()), mine);
  // Both files remain, and no third one is made.
  EXPECT_EQ(listing(root), (std::vector<std::string>{"Essay 1 (mine).vxp", "Essay 1.vxp"}));
}

// The file a project last wrote is replaced without being read while it is
// unchanged; changed since, it is read to tell.
TEST_F(Store, TheFileLastWrittenIsReadAgainOnlyOnceItChanged) {
  const fs::path file = root / "Essay 1.vxp";
  ProjectFile mine = essay_of_9a();
  // The first save writes the file, and the test relies on it remembering the file's stamp.
  ASSERT_EQ(lib::util::save_project_encrypt(root, mine, false), lib::util::ProjectWrite::Written);
  ProjectFile other = essay_of_9a();
  // Only the class id differs, and "CLASS_9B" has the length of "CLASS_9A", so the text keeps its
  // size.
  other.class_id = "CLASS_9B";
  // Another project of the same size put in place, its time set back: the same stamp.
  const std::string changed = pretty(other);
  ASSERT_EQ(changed.size(), read_all(file).size());
  const auto stamp = platform::file_stamp(file);
  // Records the access and modification times so they can be put back after the overwrite.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  write_all(file, changed);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  // Sets both times back, so size and times match the earlier stamp.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // Checks the premise: the other project sits under the same stamp.
  ASSERT_EQ(platform::file_stamp(file), stamp);
  // With the stamp unchanged, the save replaces the file without reading it.
  EXPECT_EQ(lib::util::save_project_encrypt(root, mine, false), lib::util::ProjectWrite::Written)
      << "an unchanged stamp is not read";

  write_all(file, changed);  // a new time: read, and found to be another project's
  EXPECT_EQ(lib::util::save_project_encrypt(root, mine, false), lib::util::ProjectWrite::Refused);
  EXPECT_EQ(read_all(file), changed);
  // Only the last notice, since the earlier saves' notices were never taken.
  EXPECT_EQ(take_notices().back(),
            "warning: Project <b>" + file.string() + "</b> holds another project. Nothing was written.");
}

// Every start writes the default project into the data directory, which is also
// the default project folder: a "Sample Assessment" the teacher marked stays.
TEST_F(Store, TheStartReplacesTheSampleAssessmentOnlyWithoutSubmissions) {
  lib::util::let_go_project_file();
  const fs::path file = root / "Sample Assessment.vxp";
  // The first start writes the default project.
  ASSERT_EQ(lib::util::save_project_encrypt(root, std::nullopt, true), lib::util::ProjectWrite::Written);
  lib::util::let_go_project_file();  // the next start
  // The next start replaces it, since the default project has no submissions.
  ASSERT_EQ(lib::util::save_project_encrypt(root, std::nullopt, true), lib::util::ProjectWrite::Written);
  const auto second = lib::util::read_project_file(file.string());
  ASSERT_TRUE(second);

  ProjectFile marked = sample_project("Sample Assessment");
  // A sample project with submissions under the default title, as a teacher's marking would leave
  // it.
  const std::string bytes = sealed(gzipped(pretty(marked)));
  write_all(file, bytes);
  lib::util::let_go_project_file();
  // Refused, and the file keeps its bytes.
  EXPECT_EQ(lib::util::save_project_encrypt(root, std::nullopt, true), lib::util::ProjectWrite::Refused);
  EXPECT_TRUE(read_all(file) == bytes);
  EXPECT_EQ(listing(root), std::vector<std::string>{"Sample Assessment.vxp"}) << "no free name at start-up";
}

// The teacher's saves (the confirmation and the toolbar's Save) of a project
// that owns no file: where the file of the stem is not free, the first free
// name "<stem> (N).vxp" is taken. At the stem a project without submissions
// may be replaced; at a numbered name only nothing or this same project is free.
enum class At { Nothing, This, Other, Unreadable, Empty, Folder, Fifo };

struct FreeNameCase {
  const char* what;
  // Row i gives what stands at name_at(folder, i) before the save.
  std::vector<At> at;       // what is at the stem, "(2)", "(3)"...
  // The index of the name the save must take.
  std::size_t written;      // where the write goes: 0 the stem, 1 "(2)"...
};

void PrintTo(const FreeNameCase& c, std::ostream* os) { *os << c.what; }

class StoreFreeNames : public Store, public testing::WithParamInterface<FreeNameCase> {};

// Index 0 is the stem and index i is "(i+1)": index 1 is "Essay 1 (2).vxp" and index 98 is "Essay
// 1 (99).vxp".
fs::path name_at(const fs::path& folder, std::size_t index) {
  return index == 0 ? folder / "Essay 1.vxp" : folder / ("Essay 1 (" + std::to_string(index + 1) + ").vxp");
}

TEST_P(StoreFreeNames, TheFirstFreeNameIsTaken) {
  const auto& c = GetParam();
  const fs::path folder = root / "projects";
  ProjectFile mine = essay_of_9a();
  ProjectFile other = essay_of_9a();
  other.class_id = "CLASS_9B";
  // Another class's project with no submissions; at the stem it may be replaced, at a numbered
  // name it may not.
  ProjectFile empty = other;
  empty.submissions.clear();
  for (bool encrypt : {false, true}) {
    // Each layout starts with nothing held and an empty folder.
    lib::util::let_go_project_file();
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::map<fs::path, std::string> kept;  // every file prepared, with its bytes
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      const fs::path path = name_at(folder, i);
      switch (c.at[i]) {
        case At::Nothing: break;
        case At::This: write_all(path, sealed(gzipped(pretty(mine)))); break;
        case At::Other: write_all(path, pretty(other)); break;
        // Sealed under a random key, so it holds this project but cannot be read to tell.
        case At::Unreadable: write_all(path, other_key_sealed(gzipped(pretty(mine)))); break;
        case At::Empty: write_all(path, pretty(empty)); break;
        case At::Folder: folder_at(path); break;
        // A failed FIFO creation ends the whole test, since the assertion returns from it.
        case At::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
      }
      // Records only regular files, without following links; folders and FIFOs have no bytes to
      // compare.
      if (fs::is_regular_file(fs::symlink_status(path))) kept[path] = read_all(path);
    }
    // The names before the save, to which the target is added below.
    auto names = listing(folder);
    const fs::path target = name_at(folder, c.written);
    (void)take_notices();

    // FreeName::Take lets the save move on to the first free numbered name.
    EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, encrypt, lib::util::FreeName::Take),
              lib::util::ProjectWrite::Written)
        << encrypt;

    EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + target.string() + "</b> saved successfully"}) << encrypt;
    auto now = lib::util::read_project_file(target.string());
    ASSERT_TRUE(now) << encrypt;
    EXPECT_EQ(*now, mine) << encrypt;
    // Every prepared file except the target keeps its bytes.
    for (const auto& [path, bytes] : kept) {
      if (path != target) {
        EXPECT_TRUE(read_all(path) == bytes) << encrypt << ": " << path << " changed";
      }
    }
    // The expected listing is the earlier one plus the target, counted once even when it was
    // already there.
    names.push_back(target.filename().string());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(listing(folder), names) << encrypt;
  }
}

// Rows: this project or one without submissions at the stem is replaced, and anything else moves
// the save on. At a numbered name, only nothing or this same project is free, so "an empty project
// at 2" goes to "(3)".
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFreeNames,
    testing::Values(FreeNameCase{"nothing at the stem", {}, 0}, FreeNameCase{"this project at the stem", {At::This}, 0},
                    FreeNameCase{"an empty project at the stem", {At::Empty}, 0},
                    FreeNameCase{"another project at the stem", {At::Other}, 1},
                    FreeNameCase{"a file that cannot be read at the stem", {At::Unreadable}, 1},
                    FreeNameCase{"a folder at the stem", {At::Folder}, 1},
                    FreeNameCase{"a FIFO at the stem", {At::Fifo}, 1},
                    FreeNameCase{"this project at 2", {At::Other, At::This}, 1},
                    FreeNameCase{"another project at 2", {At::Other, At::Other}, 2},
                    FreeNameCase{"a file that cannot be read at 2", {At::Other, At::Unreadable}, 2},
                    FreeNameCase{"an empty project at 2", {At::Other, At::Empty}, 2},
                    FreeNameCase{"a folder at 2", {At::Other, At::Folder}, 2},
                    FreeNameCase{"a FIFO at 2", {At::Other, At::Fifo}, 2},
                    FreeNameCase{"2 free before this project at 3", {At::Other, At::Nothing, At::This}, 1}),
    case_name<FreeNameCase>);

// The stem and "(2)" to "(99)": 99 names. With all of them another project's,
// nothing is written, and the warning names the stem.
TEST_F(Store, NoNameIsTakenPastTheNinetyNinth) {
  const fs::path folder = root / "projects";
  fs::create_directories(folder);
  ProjectFile other = essay_of_9a();
  other.class_id = "CLASS_9B";
  const std::string theirs = pretty(other);
  // Writes another project at all 99 names: the stem and "(2)" to "(99)".
  for (std::size_t i = 0; i < 99; ++i) write_all(name_at(folder, i), theirs);
  ASSERT_EQ(name_at(folder, 98).filename(), "Essay 1 (99).vxp");
  const ProjectFile mine = essay_of_9a();
  lib::util::let_go_project_file();

  // With FreeName::Take and no free name, the save is refused.
  EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, true, lib::util::FreeName::Take),
            lib::util::ProjectWrite::Refused);
  EXPECT_EQ(take_notices(), Lines{"warning: Project <b>" + name_at(folder, 0).string() +
                                  "</b> holds another project. Nothing was written."});
  // No "(100)" and no temporary file: still 99 entries.
  EXPECT_EQ(listing(folder).size(), 99u) << "no \"(100)\", no temporary file";
  for (std::size_t i = 0; i < 99; ++i) EXPECT_EQ(read_all(name_at(folder, i)), theirs) << i;

  // Removing "(99)" frees the last name.
  fs::remove(name_at(folder, 98));
  EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, true, lib::util::FreeName::Take),
            lib::util::ProjectWrite::Written);
  EXPECT_EQ(*lib::util::read_project_file(name_at(folder, 98).string()), mine) << "the last name there is";
}

// A project owns the file it was opened from or last wrote, while that file
// holds it or is gone: it is written there, whatever its stem says.
TEST_F(Store, AProjectIsWrittenToTheFileItOwnsWhateverItsStem) {
  const fs::path folder = root / "projects";
  fs::create_directories(folder);
  const fs::path stem = folder / "Essay 1.vxp", second = folder / "Essay 1 (2).vxp";
  ProjectFile other = essay_of_9a();
  other.class_id = "CLASS_9B";
  const std::string theirs = pretty(other);
  write_all(stem, theirs);
  ProjectFile mine = essay_of_9a();
  write_all(second, sealed(gzipped(pretty(mine))));
  // The stem holds another project while this one owns "(2)".
  lib::util::hold_project_file(second, platform::file_stamp(second), mine);  // opened from "(2)"
  (void)take_notices();

  struct Step {
    const char* what;
    std::function<void()> before;
  } steps[] = {
      {"beside another project's file", [] {}},
      {"the file of the stem gone", [&] { fs::remove(stem); }},
      {"the file of the stem free, holding this project", [&] { write_all(stem, pretty(mine)); }},
      {"its own file gone", [&] { fs::remove(second); }},
  };
  for (const auto& step : steps) {
    // Each step changes the folder before its save.
    step.before();
    // The stem as it is before the save, to compare after it.
    const std::string at_stem = read_all(stem);
    // The step's description becomes the entry name, so each save differs from the last and a
    // stale file shows.
    mine.submissions.front().name = step.what;
    EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, false, lib::util::FreeName::Take),
              lib::util::ProjectWrite::Written)
        << step.what;
    // Every step writes to "(2)", recreating it after it is gone.
    EXPECT_EQ(*lib::util::read_project_file(second.string()), mine) << step.what;
    EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + second.string() + "</b> saved successfully"})
        << step.what;
    // The stem is never written, even once it is free or holds this project.
    EXPECT_EQ(read_all(stem), at_stem) << step.what;
  }

  // A copy renamed by hand, outside the names the program gives, goes back to itself too.
  const fs::path copy = folder / "mine.vxp";
  // Moves the owned file to a hand-given name and holds it there.
  fs::remove(stem);
  fs::rename(second, copy);
  lib::util::hold_project_file(copy, platform::file_stamp(copy), mine);
  // A plain save without FreeName::Take goes back to the renamed copy.
  EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, true), lib::util::ProjectWrite::Written);
  // Only the renamed copy remains: no stem file and no numbered name.
  EXPECT_EQ(listing(folder), std::vector<std::string>{"mine.vxp"});
}

// It stops owning the file once its class, assessment id or creation time are
// no longer those of the file, or the file holds another project since.
TEST_F(Store, AProjectLetsGoOfItsFileOnceEitherChanges) {
  const fs::path folder = root / "projects";
  fs::create_directories(folder);
  const fs::path stem = folder / "Essay 1.vxp", second = folder / "Essay 1 (2).vxp";
  ProjectFile other = essay_of_9a();
  other.class_id = "CLASS_9B_OTHER";  // another size: a new stamp however coarse the clock
  struct Case {
    const char* what;
    std::function<void(ProjectFile&)> change;  // of the project, after its open
    std::function<void()> replace;             // of its own file, after its open
  } cases[] = {
      {"another class", [](ProjectFile& p) { p.class_id = "CLASS_9C"; }, [] {}},
      {"another assessment", [](ProjectFile& p) { p.id = "WORK_9A_E2"; }, [] {}},
      {"another creation time", [](ProjectFile& p) { p.created_at = "1700000009"; }, [] {}},
      {"its file now another project's", [](ProjectFile&) {}, [&] { write_all(second, pretty(other)); }},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder.
    for (const auto& name : listing(folder)) fs::remove(folder / name);
    ProjectFile mine = essay_of_9a();
    write_all(second, pretty(mine));
    // Writes and holds "(2)" as an open would.
    lib::util::hold_project_file(second, platform::file_stamp(second), mine);
    // Then changes the project or the file, as the case says.
    c.change(mine);
    c.replace();
    // The bytes of "(2)" after the change; the save must leave them alone.
    const std::string own_before = read_all(second);
    (void)take_notices();

    // The stem free: it goes there.
    EXPECT_EQ(lib::util::save_project_encrypt(folder, mine, false, lib::util::FreeName::Take),
              lib::util::ProjectWrite::Written)
        << c.what;
    // With the file no longer owned and the stem free, the save goes to the stem.
    EXPECT_EQ(take_notices(), Lines{"success: Project <b>" + stem.string() + "</b> saved successfully"}) << c.what;
    // The formerly owned file keeps its bytes.
    EXPECT_EQ(read_all(second), own_before) << c.what;
    EXPECT_EQ(*lib::util::read_project_file(stem.string()), mine) << c.what;
  }
}

// Peak memory is measured only without a sanitizer, whose shadow memory would count too.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define STORE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// GCC's macros for the same two sanitizers.
#define STORE_TEST_SANITIZED 1
#endif

// The peak is the read's own: other tests of the program (the large saves) peak
// higher and may leave memory with the allocator, so the kernel's high-water
// mark is reset to the current size first, and that size is taken off the peak.
[[maybe_unused]] long memory_kib(std::string_view field) {
  // Returns the number after the field in /proc/self/status, which gives these sizes in kB. stol
  // skips the spaces before it and stops at " kB"; the result is -1 when no line starts with the
  // field.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

long reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  // The resident size just after the reset is the baseline taken off the peak.
  return memory_kib("VmRSS:");
}

TEST_F(Store, AFileInflatingToOneLongTextStaysFarBelowItsSizeInMemory) {
  const auto path = root / "P.vxp";
  // A gigabyte of letters inside one name string, compressed and sealed into a small file.
  write_all(path, sealed_bomb("{\"name\":\"", 'a', std::size_t{1} << 30, "\"}"));  // 1 GiB of text
  [[maybe_unused]] const long before = reset_peak_memory();
  // The open must stop once the inflated text passes the limit.
  EXPECT_FALSE(lib::util::read_project_file(path.string()));
  // Exactly one error line, ending with the limit in bytes.
  EXPECT_EQ(err_lines(), Lines{"Error parsing config JSON after decryption/decompression: inflated data larger than " +
                               std::to_string(platform::kReadLimit) + " bytes"});
#ifndef STORE_TEST_SANITIZED
  // The peak resident size since the reset.
  const long peak = memory_kib("VmHWM:");
  ASSERT_GT(peak, 0) << "no VmHWM line";
  ASSERT_GT(before, 0) << "no VmRSS line";
  // 512 << 10 KiB is 512 MiB, half of the inflated text, so the open cannot have held the whole
  // text at once.
  EXPECT_LT(peak - before, 512L << 10) << "KiB at the peak of the read, above what the program held before it";
#endif
}

TEST(OpenProject, LoadProjectFillsThenReplacesTheWholeProject) {
  ProjectFile first;
  first.name = "first";
  first.submissions.resize(3);
  // The test expects false here, and again for the second project; the global project is set
  // either way.
  EXPECT_FALSE(lib::util::load_project(first));
  ASSERT_NE(APP_PROJECT.get(), nullptr);
  // A copy of the id, taken before the second load replaces the whole project.
  std::string copy_of_id = APP_PROJECT.get()->read()->id;

  ProjectFile second;
  second.name = "second";
  EXPECT_FALSE(lib::util::load_project(second));
  // After the second load the open project equals the second one in full, with nothing left of the
  // first.
  EXPECT_EQ(*APP_PROJECT.get()->read(), second);
  // The id taken after the first load equals the first project's id and survives the replacement,
  // since it was copied out.
  EXPECT_EQ(copy_of_id, first.id);
}

}  // namespace
