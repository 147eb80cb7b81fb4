// Reading rules, pretty form and console form of the shared records.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "model/data.hpp"

namespace {

using model::data::AppConfig;
using model::data::ProjectEntries;
using model::data::ProjectFile;
namespace json = model::json;

// Reads a fixture from FIXTURE_DIR in binary mode so the bytes compare exactly; a file that cannot
// be opened gives an empty string, which then fails the comparison.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fills one entry with the hard cases for a writer: non-ASCII and quoted text in path and name,
// the largest signed 64-bit score, and data holding escapes, a tab, a backslash and control bytes.
ProjectEntries sample_entry() {
  return ProjectEntries{
      .id = "ATT_0123456789abcdef0123456789abcdef",
      .sid = "SUB_fedcba9876543210fedcba9876543210",
      .is_queued = false,
      .is_processing = true,
      .is_new = false,
      .is_uploaded = true,
      .is_marked = false,
      .is_name_saved = true,
      .path = "/home/t/Schüler/essay \"one\".pdf",
      .name = "Zoë Ñandú 王",
      .is_auto_name = true,
      .score = 9223372036854775807,
      .data = "{\"overall\": {\"total_score\": 7}}\n\ttab\\back\x01\x1f\x7f/slash",
      .job_id = "",
  };
}

// The second entry gets its own id, a negative score and empty data, so the two entries differ.
// class_name is not set here and keeps the default a fresh ProjectFile gives it.
ProjectFile sample_project() {
  ProjectFile p;
  p.is_ref_saved = true;
  p.name = "Essay 1/2";
  p.id = "WORK_00000000000040008000000000000000";
  p.created_at = "1700000000";
  p.class_id = "CLASS_x";
  p.submissions = {sample_entry(), sample_entry()};
  p.submissions[1].id = "ATT_2";
  p.submissions[1].score = -3;
  p.submissions[1].data = "";
  return p;
}

// api_key is non-empty so that ConsoleForm can show it is left out of the console text.
AppConfig sample_config() {
  return AppConfig{.project_folder = "/data/Brisklet", .api_key = "k-123", .user_email = "t@example.org",
                   .s3_end_point = "", .s3_region = "eu", .s3_access_key = "", .s3_secret_key = ""};
}

// The pretty form as a writer hands it on in pieces, joined.
template <class T>
platform::Expected<std::string> streamed(const T& value) {
  // Gathers every piece handed to the callback; on a write error the partial text is dropped and
  // only the error is returned.
  std::string out;
  if (auto written = json::write_pretty_to(value, [&](std::string_view piece) { out += piece; }); !written)
    return platform::Error{written.error()};
  return out;
}

// Each record is written whole and through streamed, and both must equal the fixture bytes
// exactly, including the layout of an empty submissions list.
TEST(RecordForms, PrettyFormMatchesPythonByteForByte) {
  auto empty = sample_project();
  empty.submissions.clear();
  for (bool in_pieces : {false, true}) {
    // Both branches yield the same Expected type, so the comparisons below do not depend on which
    // path ran.
    auto pretty = [&](const auto& v) { return in_pieces ? streamed(v) : json::write_pretty(v); };
    EXPECT_EQ(*pretty(sample_project()), fixture("project.json")) << in_pieces;
    EXPECT_EQ(*pretty(empty), fixture("project-empty.json")) << in_pieces;
    EXPECT_EQ(*pretty(sample_config()), fixture("config.json")) << in_pieces;
  }
}

// The reverse of the previous test: each fixture must read back to a record equal to its sample,
// so writing and reading agree.
TEST(RecordForms, FixturesReadBackToTheSameRecords) {
  auto project = json::read<ProjectFile>(fixture("project.json"));
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(*project, sample_project());
  auto empty = json::read<ProjectFile>(fixture("project-empty.json"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->submissions.empty());
  auto config = json::read<AppConfig>(fixture("config.json"));
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(*config, sample_config());
}

// Invalid UTF-8 must fail in both text fields tried here. One is a two-byte invalid pair; the
// other ends in the middle of a multi-byte sequence. The streamed writer must give the same
// message as the whole writer.
TEST(RecordForms, WriterRejectsTextThatIsNotUtf8) {
  auto config = sample_config();
  config.user_email = "\xff\xfe";
  EXPECT_FALSE(json::write_pretty(config));
  auto project = sample_project();
  project.submissions[1].data = "ok \xc3";
  ASSERT_FALSE(streamed(project));
  EXPECT_EQ(streamed(project).error(), json::write_pretty(project).error());
}

// A complete entry in object form. entry_with and entry_without edit it by plain text search, so
// each member name must appear exactly once, followed directly by a colon.
const char* kEntry =
    R"({"id":"ATT_1","sid":"SUB_1","is_queued":false,"is_processing":false,"is_new":true,)"
    R"("is_uploaded":false,"is_marked":false,"is_name_saved":false,"path":"/p","name":"",)"
    R"("is_auto_name":false,"score":0,"data":""})";

// Wraps a submissions array in a project object whose other six fields are all present, so each
// case changes only what it means to test.
std::string project_with(const std::string& submissions) {
  return R"({"is_ref_saved":false,"name":"A","class_name":"C","id":"W","created_at":"1","class_id":"",)"
         R"("submissions":)" +
         submissions + "}";
}

// Its what text also becomes the test name, and error only has to appear somewhere in the message.
struct ReadCase {
  const char* what;
  std::string text;
  const char* error;  // nullptr: reads
};

class ProjectReading : public testing::TestWithParam<ReadCase> {};

// The text handed over in pieces of the given size (0: one piece).
json::detail::Pieces in_pieces(const std::string& text, std::size_t size) {
  // Captures text by reference, so the string must outlive the returned Pieces. The clamp with min
  // turns every call past the end into an empty view, which marks the end. For a 20-byte text in
  // pieces of 7, calls return 7, 7 and 6 bytes, then empty; size 0 returns all 20, then empty.
  return [&text, size, at = std::size_t{0}]() mutable {
    std::string_view rest = std::string_view(text).substr(std::min(at, text.size()));
    std::string_view piece = size == 0 ? rest : rest.substr(0, size);
    at += piece.size();
    return piece;
  };
}

// The whole read is the reference: every piecewise read must match it exactly, error text
// included, before the expected outcome is checked.
TEST_P(ProjectReading, FollowsTheReadingRules) {
  const auto& c = GetParam();
  auto result = json::read<ProjectFile>(c.text);
  // Read as it arrives, in pieces of any size: the very same record or error.
  for (std::size_t size : {0, 1, 7, 4096}) {
    auto piecewise = json::read_pieces<ProjectFile>(in_pieces(c.text, size));
    // Success must agree first, so the value or error compared next exists on both sides.
    ASSERT_EQ(bool(piecewise), bool(result)) << "pieces of " << size;
    if (result) EXPECT_EQ(*piecewise, *result) << "pieces of " << size;
    else EXPECT_EQ(piecewise.error(), result.error()) << "pieces of " << size;
  }
  if (c.error == nullptr) {
    EXPECT_TRUE(result) << result.error();
    return;
  }
  ASSERT_FALSE(result);
  // Only a substring is required, so the message may carry position details around the expected
  // phrase.
  EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  // An error names the place and the reason, never what was read there.
  EXPECT_EQ(result.error().find("SECRET"), std::string::npos) << result.error();
}

// Removes a member together with the comma after it, so it only works on members that are not
// last. For is_queued, the text "is_queued":false, is cut out.
std::string entry_without(const std::string& member) {
  std::string e = kEntry;
  auto at = e.find("\"" + member + "\"");
  auto comma = e.find(',', at);
  return e.erase(at, comma - at + 1);
}

std::string entry_with(const std::string& member, const std::string& value) {
  std::string e = kEntry;
  // The value starts past the two quotes and the colon, hence member.size() + 3, and ends at the
  // next comma or closing brace. For score, that range is the single character 0, and it is
  // replaced.
  auto at = e.find("\"" + member + "\":") + member.size() + 3;
  auto end = e.find_first_of(",}", at);
  return e.replace(at, end - at, value);
}

// The cases cover accepted forms (any member order, unknown members, array forms), the signed
// 64-bit score bounds, type and field errors, and malformed text. The ones marked not quoted check
// that an error never echoes the SECRET text it failed on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectReading,
    testing::Values(
        ReadCase{"plain", project_with("[" + std::string(kEntry) + "]"), nullptr},
        ReadCase{"any order, unknown members skipped",
                 R"({"extra":{"a":[1,{"b":null}]},"submissions":[],"class_id":"","created_at":"1",)"
                 R"("id":"W","class_name":"C","name":"A","is_ref_saved":true,"more":[[]]})",
                 nullptr},
        ReadCase{"white space after the value", project_with("[]") + " \n\t\r ", nullptr},
        ReadCase{"array form", R"([false,"A","C","W","1","",[]])", nullptr},
        ReadCase{"entry in array form",
                 project_with(R"([["a","s",false,false,false,false,false,false,"p","n",false,5,"d"]])"), nullptr},
        ReadCase{"largest score", project_with("[" + entry_with("score", "9223372036854775807") + "]"), nullptr},
        ReadCase{"smallest score", project_with("[" + entry_with("score", "-9223372036854775808") + "]"), nullptr},
        ReadCase{"score beyond 64 bits", project_with("[" + entry_with("score", "9223372036854775808") + "]"),
                 "expected i64"},
        ReadCase{"score below 64 bits", project_with("[" + entry_with("score", "-9223372036854775809") + "]"),
                 "expected i64"},
        ReadCase{"score with a fraction", project_with("[" + entry_with("score", "1.5") + "]"), "expected i64"},
        ReadCase{"score with an exponent", project_with("[" + entry_with("score", "1e3") + "]"), "expected i64"},
        ReadCase{"score as text", project_with("[" + entry_with("score", "\"1\"") + "]"), "expected i64"},
        ReadCase{"null text", project_with("[" + entry_with("name", "null") + "]"), "expected a string"},
        ReadCase{"number as flag", project_with("[" + entry_with("is_new", "1") + "]"), "expected a boolean"},
        ReadCase{"entry lacking a field", project_with("[" + entry_without("is_queued") + "]"),
                 "missing field `is_queued`"},
        ReadCase{"project lacking a field", R"({"is_ref_saved":false,"name":"A","class_name":"C","id":"W",)"
                                            R"("created_at":"1","submissions":[]})",
                 "missing field `class_id`"},
        ReadCase{"duplicate field", R"({"name":"A",)" + project_with("[]").substr(1), "duplicate field `name`"},
        ReadCase{"submissions not a list", project_with("{}"), "expected a sequence"},
        ReadCase{"entry not a record", project_with("[1]"), "expected struct ProjectEntries"},
        ReadCase{"not an object", "\"x\"", "expected struct ProjectFile"},
        ReadCase{"array form too short", R"([false,"A","C","W","1",""])",
                 "invalid length 6, expected struct ProjectFile with 7 elements"},
        ReadCase{"array form too long", R"([false,"A","C","W","1","",[],{"x":1}])",
                 "invalid length 8, expected struct ProjectFile with 7 elements"},
        ReadCase{"entry array form too short", project_with(R"([["a"]])"),
                 "expected struct ProjectEntries with 13 elements"},
        ReadCase{"text after the value", project_with("[]") + " x", "parse error"},
        ReadCase{"two values", project_with("[]") + "{}", "parse error"},
        ReadCase{"empty text", "", "parse error"},
        ReadCase{"cut short", project_with("[").substr(0, 30), "parse error"},
        ReadCase{"byte-order mark first", "\xEF\xBB\xBF" + project_with("[]"), "byte-order mark"},
        ReadCase{"part of a byte-order mark", "\xEF\xBB" + project_with("[]"), "parse error at line 1"},
        ReadCase{"byte-order mark after white space", " \xEF\xBB\xBF" + project_with("[]"), "parse error"},
        ReadCase{"bad escape, not quoted", R"({"name":"SECRET\x"})", "parse error at line 1, column 17"},
        ReadCase{"raw line feed, not quoted", "{\"name\":\"SECRET\nx\"}", "control character U+000A (LF)"},
        ReadCase{"text in a flag, not quoted", project_with("[" + entry_with("is_new", "\"SECRET\"") + "]"),
                 "invalid type: string, expected a boolean"},
        ReadCase{"number in a text, not quoted", project_with("[" + entry_with("name", "12345") + "]"),
                 "invalid type: integer, expected a string"}),
    [](const testing::TestParamInfo<ReadCase>& info) {
      std::string name;
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character of what becomes an underscore.
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The library parser's own verdict on a text, without the reader's quick pass.
template <class T>
platform::Expected<T> library_read(std::string_view text) {
  T out{};
  // The root frame writes into out, and parse runs over the whole text at once; its verdict is the
  // reference for both reader paths.
  json::detail::Reader reader(std::make_unique<json::detail::RootFrame<T>>(out));
  if (!json::detail::parse(text, reader)) return platform::Error{reader.error()};
  return out;
}

// The reader's verdict, whole and in pieces, is the library's: the same record
// or the very same error text.
template <class T>
void expect_library_verdict(const std::string& text, const std::string& what) {
  // The library verdict is computed once, and each reader path is compared with it.
  const auto expected = library_read<T>(text);
  auto same = [&](const platform::Expected<T>& got, const char* how) {
    // On a mismatch, the message shows whichever side has an error: expected's when got succeeded,
    // got's otherwise.
    ASSERT_EQ(bool(got), bool(expected)) << what << " " << how << ": " << (got ? expected.error() : got.error());
    if (expected) EXPECT_TRUE(*got == *expected) << what << " " << how;
    else EXPECT_EQ(got.error(), expected.error()) << what << " " << how;
  };
  same(json::read<T>(text), "whole");
  // Pieces of 1, 5 and 64 bytes split escapes, multi-byte characters and number tokens at
  // different points.
  for (std::size_t size : {1, 5, 64}) same(json::read_pieces<T>(in_pieces(text, size)), "in pieces");
}

TEST(RecordForms, TheReadersVerdictIsTheLibrarysOnEveryText) {
  // Texts at the edges of what the library takes, read as the events
  // themselves (integers signed or not, every string's bytes).
  const std::string long_run(40, 'a');
  // The fixed texts probe integer limits, fractions and exponents, escapes and surrogate pairs,
  // valid and invalid byte sequences, broken structure, literals, a byte-order mark and text after
  // the value.
  const std::string edges[] = {
      "0", "-0", "01", "-01", "-", "-a", "1.5", "1e3", "1E3", "-1e3", "1.", "18446744073709551615",
      "18446744073709551616", "184467440737095516150", "-9223372036854775808", "-9223372036854775809",
      "9223372036854775808", "123abc", "1 2", "[1,-2,3]", "\"\\u0000\"", "\"\\u00e9\\u20AC\\u007f\"",
      "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83dx\"", "\"\\uZZZZ\"", "\"\\u12\"", "\"\\x\"",
      "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"", "\"a\x01\"", "\"\x7f\"", "\"\xc3\xa9\"", "\"\xc0\xaf\"", "\"\xc2\x80\"",
      "\"\xe0\x80\xaf\"", "\"\xe0\xa0\x80\"", "\"\xed\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xf4\x90\x80\x80\"",
      "\"\xf4\x8f\xbf\xbf\"", "\"\xf0\x9f\x98\x80\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xff\"", "\"\xc3\"", "\"abc",
      "\"" + long_run + "\\n" + long_run + "\xc3\xa9" + long_run + "\"", "\"" + long_run + "\x1f\"", "{}", "[]",
      "{\"a\":}", "{\"a\" 1}", "{,}", "[1,]", "[1 2]", "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{1:2}", "[[[]]]", "[[]",
      "", " ", "tru", "true", "truex", "nul", "null", "false \n", "{\"a\":1}x", "\xEF\xBB\xBF{}", "\xEF\xBB{}",
      " \xEF\xBB\xBF[]", "[\"a\"]]", "{\"a\":[1,{\"b\":null}],\"a\":2}", "\t[ true , false ]\r\n", "[\x01]", "/**/1",
  };
  for (const auto& text : edges) expect_library_verdict<json::Captured>(text, "edge " + json::quote(text));

  // Random byte changes of a whole project, read as a project (the reader's
  // errors) and as events.
  const std::string project = *json::write_pretty(sample_project());
  // Bytes most likely to change a verdict: quotes, escape letters, number characters, structure
  // marks, space, control and high bytes, and the first letters of the literals.
  const char interesting[] = "\"\\u09-.eE{}[],: \x01\x1f\x7f\x80\xbf\xc2\xe0\xed\xf0\xf4\xff" "ntf";
  // A fixed seed makes the 3000 mutated texts the same on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string text = project;
    // Each text gets one to three changes; each change overwrites, inserts or erases one byte at a
    // random place.
    for (int changes = 1 + static_cast<int>(rng() % 3); changes > 0; --changes) {
      const std::size_t at = rng() % text.size();
      const char c = interesting[rng() % (sizeof interesting - 1)];
      switch (rng() % 3) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        default: text.erase(at, 1);
      }
    }
    expect_library_verdict<ProjectFile>(text, "change " + std::to_string(i));
    expect_library_verdict<json::Captured>(text, "change " + std::to_string(i));
    // Stops at the first failing text so that one fault does not flood the output with thousands
    // of messages.
    if (testing::Test::HasFailure()) break;
  }
}

// Arrays and objects in turn, depth of them in all, around a number.
std::string nested(std::size_t depth) {
  // Even levels open arrays and odd levels open objects with key k, and they are closed in
  // reverse. Depth 3 gives [{"k":[1]}], and depth 0 gives just 1.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += "1";
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

// Exactly kMaxDepth levels must read, while one more level, and a million, must fail with the same
// depth message.
TEST(RecordForms, ValuesNestNoDeeperThanTheLimit) {
  const std::string too_deep = "nested deeper than " + std::to_string(json::kMaxDepth) + " levels";
  const std::string project = *json::write_pretty(sample_project());
  for (std::size_t depth : {json::kMaxDepth, json::kMaxDepth + 1, std::size_t{1000000}}) {
    const bool fits = depth <= json::kMaxDepth;
    const std::string what = "depth " + std::to_string(depth);
    expect_library_verdict<json::Captured>(nested(depth), what);  // both passes agree
    // Read as a plain nlohmann::json value, the failure text must be the depth message and nothing
    // else.
    const auto value = json::read<nlohmann::json>(nested(depth));
    EXPECT_EQ(bool(value), fits) << what;
    if (!fits) {
      EXPECT_EQ(value.error(), too_deep) << what;
    }
    // Inside a project, as a member it skips: one level is the project's own.
    const auto p = json::read<ProjectFile>("{\"extra\": " + nested(depth - 1) + "," + project.substr(1));
    EXPECT_EQ(bool(p), fits) << what;
    if (!fits) {
      EXPECT_EQ(p.error(), too_deep) << what;
    }
  }
}

// AppConfig errors must name AppConfig and its seven elements, and a missing s3_region must give
// exactly that message with nothing around it.
TEST(RecordForms, ConfigErrorsNameTheRecord) {
  EXPECT_NE(json::read<AppConfig>("[]").error().find("expected struct AppConfig with 7 elements"),
            std::string::npos);
  EXPECT_NE(json::read<AppConfig>("null").error().find("expected struct AppConfig"), std::string::npos);
  auto lacking = json::read<AppConfig>(R"({"project_folder":"","api_key":"","user_email":"",)"
                                       R"("s3_end_point":"","s3_access_key":"","s3_secret_key":""})");
  EXPECT_EQ(lacking.error(), "missing field `s3_region`");
}

// The console form leaves out api_key, s3_access_key and s3_secret_key; the SECRET values then
// check that none of them shows up.
TEST(RecordForms, ConsoleForm) {
  EXPECT_EQ(json::console(sample_config()),
            R"(AppConfig { project_folder: "/data/Brisklet", user_email: "t@example.org", )"
            R"(s3_end_point: "", s3_region: "eu" })");
  auto secret = sample_config();
  secret.api_key = "SECRET-API";
  secret.s3_access_key = "SECRET-ACCESS";
  secret.s3_secret_key = "SECRET-KEY";
  EXPECT_EQ(json::console(secret).find("SECRET"), std::string::npos);

  ProjectEntries e;
  e.id = "ATT_1";
  e.name = "a \"b\"\\\n\x01";
  e.score = -7;
  EXPECT_EQ(json::console(e),
            R"(ProjectEntries { id: "ATT_1", sid: "", is_queued: false, is_processing: false, is_new: false, )"
            R"(is_uploaded: false, is_marked: false, is_name_saved: false, path: "", name: "a \"b\"\\\n\u{1}", )"
            R"(is_auto_name: false, score: -7, data: "" })");

  ProjectFile p;
  p.id = "W";
  p.created_at = "1";
  p.submissions = {ProjectEntries{}, ProjectEntries{}};
  auto text = json::console(p);
  // rfind at position 0 tests for a prefix. A default ProjectFile keeps its default name and class
  // name, while id and created_at are overwritten here.
  EXPECT_EQ(text.rfind(R"(ProjectFile { is_ref_saved: false, name: "Sample Assessment", class_name: "Class 1-2", )"
                       R"(id: "W", created_at: "1", class_id: "", submissions: [ProjectEntries { id: "", )",
                       0),
            0u);
  EXPECT_NE(text.find(R"(data: "" }, ProjectEntries { id: "")"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"(data: "" }] })")) << text;

  // Progress always prints with a fractional part, so 30 appears as 30.0.
  EXPECT_EQ(json::console(model::data::ProgressInfo{"a.pdf", 30}), R"(ProgressInfo { name: "a.pdf", progress: 30.0 })");
  EXPECT_EQ(json::console(model::data::ProgressInfo{"b", 12.5}), R"(ProgressInfo { name: "b", progress: 12.5 })");
  EXPECT_EQ(json::console(model::data::AppProps{"/home/u/.local/share/brisklet"}),
            R"(AppProps { data_path: "/home/u/.local/share/brisklet" })");
}

TEST(RecordForms, QuotedTextsOfTheConsoleLines) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"at the start", R"("\"at the start")"},
      {"at the end\\", R"("at the end\\")"},
      {"tab\treturn\rline\n", R"("tab\treturn\rline\n")"},
      {"nul\0"s + "bell\x07" "del\x7f", R"("nul\0bell\u{7}del\u{7f}")"},
      {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(json::quote(text), quoted);
    // append_quoted must add exactly what quote returns, after the text already in out.
    std::string out = "File picked ";
    json::append_quoted(out, text);
    EXPECT_EQ(out, "File picked " + quoted);
  }
}

// Two default projects must differ in id. The id is WORK_ followed by 32 more characters, 37 in
// all, and created_at holds only digits.
TEST(RecordForms, DefaultProjectIsFreshEachTime) {
  ProjectFile a, b;
  EXPECT_EQ(a.name, "Sample Assessment");
  EXPECT_EQ(a.class_name, "Class 1-2");
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.rfind("WORK_", 0), 0u);
  EXPECT_EQ(a.id.size(), 37u);
  EXPECT_FALSE(a.created_at.empty());
  EXPECT_EQ(a.created_at.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace

// Kinds that only the service's records use: optional text, 32-bit integers,
// lists of small records.
namespace wire {
// A small record that reads from an object or, as the third case shows, from a two-element array.
struct Item {
  std::string id;
  std::string title;
  bool operator==(const Item&) const = default;
};
// Resp tests an optional string that may be null or absent, and a 32-bit code whose range is
// checked on reading.
struct Resp {
  std::int32_t code = 0;
  std::optional<std::string> message;
  std::vector<Item> items;
};
constexpr auto describe(model::json::Tag<Item>) {
  return model::json::record<Item>("Item", model::json::field("id", &Item::id),
                                   model::json::field("title", &Item::title));
}
// The record name passed here is the one that appears in error messages and in the console form,
// as the cases below show.
constexpr auto describe(model::json::Tag<Resp>) {
  using model::json::field;
  return model::json::record<Resp>("Resp", field("code", &Resp::code), field("message", &Resp::message),
                                   field("items", &Resp::items));
}
}  // namespace wire

namespace {

TEST(RecordForms, OptionalAndNarrowMembers) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  // message may be null or absent. items must be present and must not be null, and each item needs
  // both of its fields.
  const Case cases[] = {
      {R"({"code":0,"items":[]})", nullptr},
      {R"({"code":-2147483648,"message":null,"items":[]})", nullptr},
      {R"({"code":2147483647,"message":"m","items":[{"id":"1","title":"t"},["2","u"]]})", nullptr},
      {R"({"code":2147483648,"items":[]})", "expected i32"},
      {R"({"code":-2147483649,"items":[]})", "expected i32"},
      {R"({"code":0,"message":5,"items":[]})", "expected a string"},
      {R"({"code":0,"items":[{"id":"1"}]})", "missing field `title`"},
      {R"({"code":0,"items":null})", "expected a sequence"},
      {R"([0,"m"])", "invalid length 2, expected struct Resp with 3 elements"},
  };
  for (const auto& c : cases) {
    auto r = json::read<wire::Resp>(c.text);
    if (!c.error) {
      EXPECT_TRUE(r) << c.text << ": " << r.error();
      continue;
    }
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.text << ": " << r.error();
  }

  auto full = *json::read<wire::Resp>(R"({"code":3,"message":"m","items":[{"id":"1","title":"t"}]})");
  EXPECT_EQ(full.items, (std::vector<wire::Item>{{"1", "t"}}));
  // An optional prints as Some(...) or None in the console form.
  EXPECT_EQ(json::console(full), R"(Resp { code: 3, message: Some("m"), items: [Item { id: "1", title: "t" }] })");
  EXPECT_EQ(*json::write_compact(full), R"({"code":3,"message":"m","items":[{"id":"1","title":"t"}]})");
  auto none = *json::read<wire::Resp>(R"({"code":0,"items":[]})");
  EXPECT_FALSE(none.message);
  EXPECT_EQ(json::console(none), "Resp { code: 0, message: None, items: [] }");
  // Writing always emits message, as null when it is empty, even though reading accepts it being
  // absent.
  EXPECT_EQ(*json::write_compact(none), R"({"code":0,"message":null,"items":[]})");
}

}  // namespace
