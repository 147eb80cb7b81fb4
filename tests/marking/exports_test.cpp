// The CSV and JSON exports, each checked against Python's own reader and
// writer, and what a failed write leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cells.hpp"
#include "lib/util/store/store.hpp"
#include "platform/stamp.hpp"
#include "support/file_limit.hpp"
#include "support/files.hpp"
#include "ui/headless/page.hpp"
#include "view/new/export.hpp"

namespace {

namespace fs = std::filesystem;
using model::data::ProjectEntries;
using Lines = std::vector<std::string>;

using support::read_all;

// Writes the text in binary mode so that no line-end conversion alters what Python reads back.
void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Runs a shell command, collects everything it writes to stdout, and records a failure unless it
// exits with status 0.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

// Every entry is marked, with an id of "ATT_" followed by its name. Whether it gets exported then
// depends only on its data text.
ProjectEntries entry(std::string name, std::string path, std::string data) {
  ProjectEntries e;
  e.id = "ATT_" + name;
  e.name = std::move(name);
  e.path = std::move(path);
  e.data = std::move(data);
  e.is_marked = true;
  return e;
}

Lines lines_of(const std::string& text) {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A project folder, the project's name and the console and notices of one export.
struct Exports : testing::Test {
  fs::path folder;
  ui::headless::HeadlessPage page;

  void SetUp() override {
    char templ[] = "/tmp/brisklet-exports-XXXXXX";
    folder = mkdtemp(templ);
    if (!APP_CONFIG.get()) APP_CONFIG.set(model::data::AppConfig{});
    if (!APP_PROJECT.get()) APP_PROJECT.set(model::data::ProjectFile{});
    APP_CONFIG.get()->write()->project_folder = folder.string();
    APP_PROJECT.get()->write()->name = "Essay 1/2";
    lib::util::let_go_project_file();  // the project owns no file
    ui::set_current_page(&page);
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    (void)testing::internal::GetCapturedStderr();
    ui::set_current_page(nullptr);
    fs::remove_all(folder);
  }

  // Ends the running stderr capture and starts a new one at once, so each call returns only the
  // lines printed since the previous call.
  Lines err_lines() {
    Lines l = lines_of(testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    return l;
  }
  // "kind: message" of every notice, in order.
  Lines notices() {
    Lines shown;
    for (const auto& e : page.evaluations()) {
      auto at = e.script().rfind(" notify('");
      if (at == std::string::npos) continue;
      auto kind_end = e.script().find('\'', at + 9);
      auto msg_at = e.script().find('"', kind_end);
      auto msg_end = e.script().rfind("\"); ");
      shown.push_back(e.script().substr(at + 9, kind_end - at - 9) + ": " +
                      e.script().substr(msg_at + 1, msg_end - msg_at - 1));
    }
    page.evaluations().clear();
    return shown;
  }
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    // The names come back sorted, so comparisons do not depend on directory order.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Prefix of the stderr line for an entry whose data text fails to parse.
const std::string kParseError = "Error parsing data string for entry: ";

// Entries meant to exercise cell rules: quoting, leading characters that a spreadsheet reads as
// formulas, point values out of range or of the wrong type, an unmarked entry, data that is a JSON
// array, and a questions value that is an object rather than a list.
lib::util::Submissions csv_entries() {
  return lib::util::share_entries({
      entry("Ada, \"the\" first", "/s/a/ada.pdf", R"({"questions":[{"points":3},{"points":2.5},{"points":-2}]})"),
      entry("=HYPERLINK(\"x\")", "/s/-minus.pdf",
            R"({"questions":[{"points":1},{"points":2},{"points":3},{"points":4},{"points":5}]})"),
      entry("Not marked", "/s/n.pdf", ""),
      entry("Array", "/s/arr.pdf", "[1, 2]"),
      entry("\tTab", "/s/b/report.docx",
            R"({"questions":[{"points":9223372036854775807},{"points":1},{"points":9223372036854775808},)"
            R"({"points":"4"},7]})"),
      entry("Bo\nNewline", "", R"({"overall":{"total_score":3}})"),
      entry("+plus", "/s/@home.txt", R"({"questions":{"points":9}})"),
  });
}

TEST_F(Exports, CsvReadBackByPythonGivesExactlyTheCells) {
  view::new_::export_csv(csv_entries());
  const fs::path file = folder / "Essay 1_2.csv";
  EXPECT_EQ(notices(), Lines{"success: <b>" + file.string() + "</b> CSV Exported successfully"});
  // Only the entry with empty data prints a parse error. The array entry leaves no line and no
  // row.
  ASSERT_EQ(err_lines().size(), 1u);  // the unmarked entry only; the array is skipped quietly
  auto cells = nlohmann::json::parse(
      run("python3 -c 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\")))))' '" +
          file.string() + "'"));
  // There are 5 question columns, because the longest list (HYPERLINK) has five. Names and
  // filenames starting with =, -, +, @ or a tab get a leading apostrophe. Non-integer points
  // (2.5), points out of range (9223372036854775808), string points ("4") and non-object items (7)
  // all count as 0. For Tab, 9223372036854775807 + 1 is expected to total -9223372036854775808. A
  // missing questions list, or one that is not an array, gives all zeros.
  const nlohmann::json expected = {
      {"Name", "Filename", "q1", "q2", "q3", "q4", "q5", "Total Score"},
      {"Ada, \"the\" first", "ada.pdf", "3", "0", "-2", "0", "0", "1"},
      {"'=HYPERLINK(\"x\")", "'-minus.pdf", "1", "2", "3", "4", "5", "15"},
      {"'\tTab", "report.docx", "9223372036854775807", "1", "0", "0", "0", "-9223372036854775808"},
      {"Bo\nNewline", "", "0", "0", "0", "0", "0", "0"},
      {"'+plus", "'@home.txt", "0", "0", "0", "0", "0", "0"},
  };
  EXPECT_EQ(cells, expected) << read_all(file);
  EXPECT_EQ(listing(), std::vector<std::string>{"Essay 1_2.csv"});
}

TEST(CsvBuilder, TextForm) {
  struct Case {
    const char* what;
    std::vector<ProjectEntries> entries;
    std::string csv;
  };
  // When no entry is exportable, the header has no q columns. A carriage return forces quotes, and
  // a leading one also takes the apostrophe. The column count N comes from the longest questions
  // list, even when its items carry no points. The filename is the last path component with a
  // trailing slash ignored, so "/x/dir/" gives "dir".
  const Case cases[] = {
      {"nothing exportable: the header of three fields", {entry("A", "/a.pdf", "nope")}, "Name,Filename,Total Score\n"},
      {"quoted only where needed, \\n line ends",
       {entry("A \"B\"", "/x/y.pdf", R"({"questions":[{"points":1}]})"),
        entry("C\r", "/x/z.pdf", R"({"questions":[]})"), entry("\rC", "/x/-", R"({})")},
       "Name,Filename,q1,Total Score\n\"A \"\"B\"\"\",y.pdf,1,1\n\"C\r\",z.pdf,0,0\n\"'\rC\",'-,0,0\n"},
      {"N from the longest list, a trailing slash ignored",
       {entry("A", "/x/dir/", R"({"questions":[{}, {}]})"), entry("B", "y", R"({"questions":[{"points":-0}]})")},
       "Name,Filename,q1,q2,Total Score\nA,dir,0,0,0\nB,y,0,0,0\n"},
  };
  for (const auto& c : cases) {
    // A fresh capture per case swallows the parse error of the "nope" entry.
    testing::internal::CaptureStderr();
    auto csv = view::new_::generate_csv_string(lib::util::share_entries(c.entries));
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(csv) << c.what;
    EXPECT_EQ(*csv, c.csv) << c.what;
  }
}

// Expected changes: Ada's total_score is recomputed as 3 + 0 + -2 = 1, and raw_total "7/10/x"
// becomes "1/10". Bo's name and path are overwritten and an overall without a total gains "0/" and
// 0. The array entry is kept as it is, with a warning. The unmarked entry is dropped with a parse
// error. Cy's non-object overall is left untouched.
TEST_F(Exports, JsonFileIsPythonsSortedPrettyFormOfTheExpectedValue) {
  view::new_::export_json(lib::util::share_entries({
      entry("Ada", "/s/a.pdf",
            R"({"zeta":1,"questions":[{"points":3,"text":"Größe ✓"},{"points":2.5},{"points":-2}],)"
            R"("overall":{"total_score":99,"raw_total":"7/10/x","note":"ok"},"alpha":{"b":1,"a":[],"c":{}}})"),
      entry("Bo", "/s/b.pdf", R"({"name":"old","path":"old","questions":"no","overall":{"raw_total":"nine"}})"),
      entry("Array", "/s/arr.pdf", "[1, {\"b\":2,\"a\":1}]"),
      entry("Not marked", "/s/n.pdf", ""),
      entry("Cy", "/s/c \"q\".pdf",
            R"({"f":1.5e300,"g":0.1,"s":"tab\tline\n\u0001 /slash","overall":7,)"
            R"("questions":[{"points":9223372036854775807},{"points":9223372036854775807}]})"),
  }));
  const fs::path file = folder / "Essay 1_2.json";
  EXPECT_EQ(notices(), Lines{"success: <b>" + file.string() + "</b> JSON Exported successfully"});
  auto err = err_lines();
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "Warning: 'data' field was not a JSON object, could not inject path/name.");
  EXPECT_EQ(err[1].rfind(kParseError, 0), 0u) << err[1];

  // Written out by hand, in no particular member order.
  const std::string expected = R"([
    {"zeta":1,"questions":[{"points":3,"text":"Größe ✓"},{"points":2.5},{"points":-2}],
     "overall":{"total_score":1,"raw_total":"1/10","note":"ok"},"alpha":{"b":1,"a":[],"c":{}},
     "path":"/s/a.pdf","name":"Ada"},
    {"name":"Bo","path":"/s/b.pdf","questions":"no","overall":{"raw_total":"0/","total_score":0}},
    [1, {"b":2,"a":1}],
    {"f":1.5e300,"g":0.1,"s":"tab\tline\n\u0001 /slash","overall":7,
     "questions":[{"points":9223372036854775807},{"points":9223372036854775807}],
     "path":"/s/c \"q\".pdf","name":"Cy"}
  ])";
  // Python loads this hand-written value and re-serialises it with sorted keys, indent 2 and no
  // ASCII escaping. The export must match that text byte for byte, which checks both the value and
  // the layout.
  write_all(folder / "expected.json", expected);
  const std::string python = run(
      "python3 -c 'import json, sys; sys.stdout.buffer.write(json.dumps(json.load(open(sys.argv[1], "
      "encoding=\"utf-8\")), indent=2, sort_keys=True, ensure_ascii=False).encode())' '" +
      (folder / "expected.json").string() + "'");
  EXPECT_EQ(read_all(file), python);
}

// The job the service took for an entry is the program's own: neither export
// carries it, so both stay what they were before entries held one.
TEST_F(Exports, AnEntrysJobStaysOutOfBothExports) {
  // The two entries differ only in job_id, so any difference between the two pairs of files would
  // come from the job.
  ProjectEntries without = entry("Ada", "/s/a.pdf", R"({"questions":[{"points":3}],"overall":{"total_score":0}})");
  ProjectEntries with_job = without;
  with_job.job_id = "JOB_1";
  std::string csv[2], json[2];
  for (int i = 0; i < 2; ++i) {
    const auto list = lib::util::share_entries({i == 0 ? without : with_job});
    view::new_::export_csv(list);
    view::new_::export_json(list);
    csv[i] = read_all(folder / "Essay 1_2.csv");
    json[i] = read_all(folder / "Essay 1_2.json");
  }
  EXPECT_EQ(csv[1], csv[0]);
  EXPECT_EQ(json[1], json[0]);
  EXPECT_EQ(json[1].find("job_id"), std::string::npos) << json[1];
  EXPECT_EQ(json[1].find("JOB_1"), std::string::npos) << json[1];
}

// An empty list produces a warning from each export and creates no file at all.
TEST_F(Exports, EmptyListOnlyWarns) {
  view::new_::export_csv({});
  view::new_::export_json({});
  EXPECT_EQ(notices(), (Lines{"warning: Don't have any data to export yet.", "warning: Don't have any data to export yet."}));
  EXPECT_TRUE(listing().empty());
}

// An entry whose data is empty is skipped, yet both files are still written: a three-field header
// and "[]".
TEST_F(Exports, AllSkippedStillWritesTheHeaderAndAnEmptyArray) {
  const auto list = lib::util::share_entries({entry("A", "/a.pdf", "")});
  view::new_::export_csv(list);
  view::new_::export_json(list);
  EXPECT_EQ(read_all(folder / "Essay 1_2.csv"), "Name,Filename,Total Score\n");
  EXPECT_EQ(read_all(folder / "Essay 1_2.json"), "[]");
}

TEST_F(Exports, FeedbackNestedPastTheDepthLimitIsNotJson) {
  // The feedback object and its arrays: at the limit, one past it, and far past.
  const auto nested = [](std::size_t arrays) {
    // The outer object is one level, so n arrays give n + 1 levels. limit - 1 arrays therefore sit
    // exactly at kMaxDepth and are accepted, while limit arrays go one past it.
    return R"({"questions":[{"points":4}],"deep":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  const std::size_t limit = model::json::kMaxDepth;
  const auto list = lib::util::share_entries({entry("At", "/at.pdf", nested(limit - 1)),
                                              entry("Past", "/past.pdf", nested(limit)),
                                              entry("Far", "/far.pdf", nested(1000000))});
  const std::string refused = kParseError + "nested deeper than " + std::to_string(limit) + " levels";
  // Each export refuses Past and Far once each, which gives two identical lines per export. Only
  // At reaches either file.
  for (auto export_ : {view::new_::export_csv, view::new_::export_json}) {
    export_(list);
    EXPECT_EQ(err_lines(), (Lines{refused, refused}));
  }
  EXPECT_EQ(read_all(folder / "Essay 1_2.csv"), "Name,Filename,q1,Total Score\nAt,at.pdf,4,4\n");
  const std::string json = read_all(folder / "Essay 1_2.json");
  EXPECT_NE(json.find("\"name\": \"At\""), std::string::npos) << json.substr(0, 200);
  EXPECT_EQ(json.find("\"name\": \"Past\""), std::string::npos);
  EXPECT_EQ(json.find("\"name\": \"Far\""), std::string::npos);
}

TEST_F(Exports, NoticePathsAreEscaped) {
  // The name goes into the file name as it is, but the path shown in the notice HTML is
  // entity-escaped.
  APP_PROJECT.get()->write()->name = "<i>&'\"";
  view::new_::export_csv(lib::util::share_entries({entry("A", "/a.pdf", "{}")}));
  EXPECT_EQ(notices(), Lines{"success: <b>" + folder.string() +
                             "/&lt;i&gt;&amp;&#39;&quot;.csv</b> CSV Exported successfully"});
}

// Two projects of one title keep their exports apart: a project that owns a
// file in the project folder ("Essay 1_2 (2).vxp") names its exports after
// it; one owning none there takes the stem.
TEST_F(Exports, TheExportsAreNamedAfterTheProjectsOwnFileInTheFolder) {
  // Each case starts from the saved project with no held file. Only a held file that sits in the
  // project folder, compared after resolving ".", and whose project still matches, provides the
  // stem. This holds even if the file has been removed since. A file held elsewhere, or a project
  // whose class_id has changed, falls back to the name.
  const fs::path elsewhere = folder / "elsewhere";
  fs::create_directories(elsewhere);
  const model::data::ProjectFile project = *APP_PROJECT.get()->read();
  struct Case {
    const char* what;
    fs::path own;                    // empty: none held
    bool gone = false;               // the own file removed since
    bool reference_changed = false;  // the project given another class since
    const char* stem;
  } cases[] = {
      {"no file owned", {}, false, false, "Essay 1_2"},
      {"its own file in the folder", folder / "Essay 1_2 (2).vxp", false, false, "Essay 1_2 (2)"},
      {"its own file, the folder spelled another way", folder / "." / "Essay 1_2 (3).vxp",
       false, false, "Essay 1_2 (3)"},
      {"its own file gone", folder / "Essay 1_2 (2).vxp", true, false, "Essay 1_2 (2)"},
      {"a file in another folder", elsewhere / "Essay 1_2 (2).vxp", false, false, "Essay 1_2"},
      {"a file it no longer owns", folder / "Essay 1_2 (2).vxp", false, true, "Essay 1_2"},
  };
  const auto list = lib::util::share_entries({entry("A", "/a.pdf", R"({"questions":[{"points":1}]})")});
  for (const auto& c : cases) {
    *APP_PROJECT.get()->write() = project;
    lib::util::let_go_project_file();
    if (!c.own.empty()) {
      write_all(c.own, "its project");
      // The file stamp is taken right after writing, so the hold refers to this exact file.
      lib::util::hold_project_file(c.own, platform::file_stamp(c.own), project);
      if (c.gone) fs::remove(c.own);
    }
    if (c.reference_changed) APP_PROJECT.get()->write()->class_id = "CLASS_other";
    (void)notices();
    view::new_::export_csv(list);
    view::new_::export_json(list);
    EXPECT_EQ(notices(), (Lines{"success: <b>" + (folder / c.stem).string() + ".csv</b> CSV Exported successfully",
                                "success: <b>" + (folder / c.stem).string() + ".json</b> JSON Exported successfully"}))
        << c.what;
    for (const char* extension : {".csv", ".json"}) {
      EXPECT_TRUE(fs::is_regular_file(folder / (std::string(c.stem) + extension))) << c.what;
      fs::remove(folder / (std::string(c.stem) + extension));
    }
    if (!c.own.empty()) fs::remove(c.own);
  }
  lib::util::let_go_project_file();
}

// The system ends a path at a NUL: cut there, the name would name another
// file of the folder, which an export would then replace.
TEST_F(Exports, ANulInTheNameNamesNoOtherFile) {
  using namespace std::string_literals;
  write_all(folder / "notes.docx", "the teacher's notes");
  const auto list = lib::util::share_entries({entry("A", "/a.pdf", R"({"questions":[{"points":1}]})")});
  struct Case {
    std::string name;
    std::string stem;
  };
  // Each NUL in the name becomes "_", so no name can collapse to "notes.docx". Seven files remain:
  // notes.docx plus a CSV and a JSON file for each of the three stems.
  for (const auto& c : {Case{"\0notes.docx"s, "_notes.docx"}, Case{"notes.docx\0x"s, "notes.docx_x"},
                        Case{"notes.docx\0"s, "notes.docx_"}}) {
    APP_PROJECT.get()->write()->name = c.name;
    view::new_::export_csv(list);
    view::new_::export_json(list);
    EXPECT_EQ(read_all(folder / (c.stem + ".csv")), "Name,Filename,q1,Total Score\nA,a.pdf,1,1\n") << c.stem;
    EXPECT_NE(read_all(folder / (c.stem + ".json")).find(R"("name": "A")"), std::string::npos) << c.stem;
  }
  EXPECT_EQ(read_all(folder / "notes.docx"), "the teacher's notes");
  EXPECT_EQ(listing().size(), 7u);
}

// A link planted at an export's temporary name is removed, never written
// through: the file it points at, outside the folder, stays as it is.
TEST_F(Exports, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  // The targets sit beside the folder, not inside it. The first pass points the links at an
  // existing file and the second at a path that does not exist.
  const fs::path outside = folder.string() + "-outside.txt", nowhere = folder.string() + "-made-by-link";
  const auto list = lib::util::share_entries({entry("A", "/a.pdf", "{}")});
  for (const fs::path& pointed : {outside, nowhere}) {
    write_all(outside, "not the program's");
    for (const char* name : {"Essay 1_2.csv", "Essay 1_2.json"}) {
      fs::remove(folder / name);
      // Plants a link where each export puts its temporary file before it is renamed into place.
      fs::create_symlink(pointed, folder / (std::string(name) + ".tmp"));
    }
    view::new_::export_csv(list);
    view::new_::export_json(list);
    EXPECT_EQ(notices(), (Lines{"success: <b>" + (folder / "Essay 1_2.csv").string() + "</b> CSV Exported successfully",
                                "success: <b>" + (folder / "Essay 1_2.json").string() +
                                    "</b> JSON Exported successfully"}));
    EXPECT_EQ(read_all(outside), "not the program's");
    EXPECT_FALSE(fs::exists(nowhere));
    // Only the two exports remain, which shows that the planted links are gone and left nothing
    // behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"Essay 1_2.csv", "Essay 1_2.json"}));
    EXPECT_EQ(read_all(folder / "Essay 1_2.json"), R"([
  {
    "name": "A",
    "path": "/a.pdf"
  }
])");
  }
  fs::remove(outside);
}

TEST_F(Exports, AFailedWriteLeavesTheEarlierExportWholeAndNoTemporaryFile) {
  const auto small = lib::util::share_entries({entry("A", "/a.pdf", R"({"questions":[{"points":1}]})")});
  view::new_::export_csv(small);
  view::new_::export_json(small);
  const std::string csv = read_all(folder / "Essay 1_2.csv"), json = read_all(folder / "Essay 1_2.json");
  ASSERT_FALSE(csv.empty());
  notices();

  // 21 copies of the entry make both files larger than the 64-byte limit. The earlier small
  // exports fit under it only because they were written before the limit was set.
  auto large = small;
  for (int i = 0; i < 20; ++i) large.push_back(small.front());
  {
    // The limit lasts only for this block, so the reads that follow are not affected.
    test_support::SmallFileLimit limit(64);
    view::new_::export_csv(large);
    view::new_::export_json(large);
  }
  // The CSV notice includes the system error text, but the JSON notice does not.
  EXPECT_EQ(notices(), (Lines{"error: Error writing CSV file: File too large (os error 27)", "error: Error writing JSON file"}));
  EXPECT_EQ(read_all(folder / "Essay 1_2.csv"), csv);
  EXPECT_EQ(read_all(folder / "Essay 1_2.json"), json);
  EXPECT_EQ(listing(), (std::vector<std::string>{"Essay 1_2.csv", "Essay 1_2.json"}));
}

TEST_F(Exports, AMissingFolderIsReportedAndNotCreated) {
  // The folder does not exist. Both exports report the failure in a notice and on stderr, where
  // the JSON line also carries the system text, and neither creates the folder.
  APP_CONFIG.get()->write()->project_folder = (folder / "gone").string();
  const auto list = lib::util::share_entries({entry("A", "/a.pdf", "{}")});
  view::new_::export_csv(list);
  view::new_::export_json(list);
  EXPECT_EQ(notices(), (Lines{"error: Error writing CSV file: No such file or directory (os error 2)",
                              "error: Error writing JSON file"}));
  EXPECT_EQ(err_lines(), (Lines{"Error writing CSV file: No such file or directory (os error 2)",
                                "Error writing JSON file: No such file or directory (os error 2)"}));
  EXPECT_FALSE(fs::exists(folder / "gone"));
}

}  // namespace
