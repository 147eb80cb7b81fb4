// The marking workflow as a teacher runs it, in the real program against the
// stand-in: signed in with the one-time code, CREATE, a class and an assessment
// picked in the selectors, SAVE confirmed (the project file written as plain
// JSON), documents added through the real GTK folder chooser, upload, identify
// and mark, both exports read back by Python's csv and json modules, and Save
// writing the marks into the encrypted project file, Back, and the project
// reopened from the project list showing the same table. No console line ever
// holds the API key.
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <cstdlib>

#include "e2e/driver.hpp"
#include "lib/util/store/store.hpp"

namespace {

using namespace e2e;

// Notices sit over the toolbar and the tiles until they fade; a teacher waits.
const std::string kNoNotice = "!document.querySelector('[data-notify=\"container\"]')";

void sign_in(Program& program) {
  ASSERT_TRUE(program.wait_true(button("LOGIN"), 60s)) << program.console();
  ASSERT_TRUE(program.click(button("LOGIN")));
  ASSERT_TRUE(program.fill("#emailInput", standin::kValidEmail));
  ASSERT_TRUE(program.click(button("Send OTP")));
  ASSERT_TRUE(program.fill("#otpInput", standin::kValidOtp)) << program.console();
  ASSERT_TRUE(program.click(button("Verify OTP")));
  ASSERT_TRUE(program.wait_true(button("CREATE"))) << program.console();
}

// Answers the dialog that shows with its confirm button, once it has opened
// (a dialog still closing has a confirm button too).
bool confirm_dialog(Program& program) {
  if (!program.wait_true(exists(".swal2-popup.swal2-show"))) return false;
  std::this_thread::sleep_for(800ms);
  return program.click(css(".swal2-popup.swal2-show .swal2-confirm"));
}

// Back from the marking screen (confirmed) to the menu, then one of its tiles,
// once the notices over them have faded.
bool back_to_the_menu_and_press(Program& program, const std::string& tile) {
  return program.wait_true(kNoNotice, 30s) && program.click(css("button[title='Back']")) && confirm_dialog(program) &&
         program.wait_true(button(tile)) && program.wait_true(kNoNotice, 30s) && program.click(button(tile));
}

TEST(WorkflowE2E, FromANewProjectToMarkedSubmissions) {
  standin::Server service(BRISKLET_E2E_PORT);
  Home home;
  Program program(home);
  sign_in(program);
  if (HasFatalFailure()) return;

  // The sign-in's notices sit over the tiles until they fade.
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(button("CREATE")));
  ASSERT_TRUE(choose(program, "#f_class", "CLASS_1")) << program.console();
  ASSERT_TRUE(choose(program, "#f_ass", "WORK_CLASS_1_A")) << program.console();
  EXPECT_TRUE(program.screenshot("e2e-new-reference", css("#f_ass") + ".value === 'WORK_CLASS_1_A'"));
  auto asked = service.received("/api/assessment");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(Json::parse(asked.back().body), Json::parse(R"({"class_id":"CLASS_1"})"));

  ASSERT_TRUE(program.click(by_text("button", "SAVE")));
  ASSERT_TRUE(program.wait_true(exists(".swal2-confirm")));
  EXPECT_TRUE(program.screenshot("e2e-new-reference-confirm", exists(".swal2-popup.swal2-show")));
  ASSERT_TRUE(program.click(css(".swal2-confirm")));

  // The project folder of a fresh configuration is the data directory.
  const fs::path file = home.data() / "Essay on CLASS_1.vxp";
  ASSERT_TRUE(wait_for([&] { return fs::exists(file); }, 20s)) << program.console();
  ASSERT_TRUE(wait_for([&] { return Json::accept(read_all(file)); }, 5s));
  const Json project = Json::parse(read_all(file));
  EXPECT_EQ(project["is_ref_saved"], true);
  EXPECT_EQ(project["name"], "Essay on CLASS_1");
  EXPECT_EQ(project["class_name"], "Class 1-2");
  EXPECT_EQ(project["id"], "WORK_CLASS_1_A");
  EXPECT_EQ(project["class_id"], "CLASS_1");
  EXPECT_EQ(project["submissions"], Json::array());
  ASSERT_TRUE(program.wait_true(body_has("No Student submissions yet. Try adding some documents.")));
  EXPECT_TRUE(program.screenshot("e2e-new-table-empty", body_has("No Student submissions yet.")));

  // Add documents through the real GTK folder chooser: two documents and one of a
  // type that is skipped.
  const fs::path docs = home.dir / "Term 1 essays";
  fs::create_directories(docs / "late");
  std::ofstream(docs / "Ada essay.txt") << "An essay.";
  std::ofstream(docs / "late" / "Bob essay.pdf") << "%PDF-1.4 late";
  std::ofstream(docs / "notes.xyz") << "not a document";
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Add documents']")));
  auto dialog = xdo::find_untitled_window(20s);
  ASSERT_TRUE(dialog.has_value()) << program.console();
  xdo::focus(*dialog);
  std::this_thread::sleep_for(500ms);
  xdo::type("/");
  std::this_thread::sleep_for(300ms);
  xdo::type(docs.string().substr(1));
  std::this_thread::sleep_for(300ms);
  xdo::key("Delete");
  xdo::key("Return");
  ASSERT_TRUE(program.wait_true(body_has("Ada essay.txt"))) << program.console();
  ASSERT_TRUE(program.wait_true(body_has("Bob essay.pdf")));
  EXPECT_FALSE(program.js(body_has("notes.xyz")).get<bool>());
  EXPECT_TRUE(program.screenshot("e2e-table-before-marking", body_has("Bob essay.pdf")));

  // Upload, identify and mark, each run ending before the next starts.
  auto run = [&](const std::string& start, const std::string& path) {
    ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
    ASSERT_TRUE(program.click(css("button[title='" + start + "']")));
    EXPECT_TRUE(wait_for([&] { return service.count(path) >= 2; }, 60s)) << path << program.console();
    EXPECT_TRUE(program.wait_true(css("button[title='" + start + "']"), 60s)) << start << " did not end";
  };
  run("Batch upload files", "/api/upload");
  run("Identify students", "/api/identify");
  run("Process queued entries", "/api/mark");
  EXPECT_TRUE(wait_for([&] { return service.count("/api/mark") == 2; }, 5s));
  EXPECT_TRUE(program.wait_true(body_has("Ada Lovelace"))) << "the identified name";
  EXPECT_TRUE(program.screenshot("e2e-table-after-marking", body_has("Ada Lovelace")));

  // The exports, read back by Python's own csv and json modules.
  const fs::path csv_file = home.data() / "Essay on CLASS_1.csv", json_file = home.data() / "Essay on CLASS_1.json";
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Export to CSV']")));
  ASSERT_TRUE(wait_for([&] { return fs::exists(csv_file); }, 20s)) << program.console();
  auto rows = xdo::run({"python3", "-c",
                        "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))",
                        csv_file.string()});
  ASSERT_EQ(rows.status, 0);
  const Json cells = Json::parse(rows.output);
  ASSERT_EQ(cells.size(), 3u) << cells;
  for (int row : {1, 2}) EXPECT_NE(std::find(cells[row].begin(), cells[row].end(), "Ada Lovelace"), cells[row].end()) << cells;
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Export to JSON']")));
  ASSERT_TRUE(wait_for([&] { return fs::exists(json_file) && Json::accept(read_all(json_file)); }, 20s));
  auto pretty = xdo::run({"python3", "-c",
                          "import json, sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')),"
                          " indent=2, sort_keys=True, ensure_ascii=False))",
                          json_file.string()});
  ASSERT_EQ(pretty.status, 0);
  std::string written = read_all(json_file);
  while (!written.empty() && written.back() == '\n') written.pop_back();
  EXPECT_EQ(written, pretty.output);

  // Save writes the marks, encrypted, into the project file.
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Save project']")));
  ASSERT_TRUE(wait_for([&] { return !Json::accept(read_all(file)); }, 20s)) << "still the plain file";
  auto saved = lib::util::read_project_file(file.string());
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->submissions.size(), 2u);
  for (const auto& entry : saved->submissions) {
    EXPECT_TRUE(entry.is_marked) << entry.path;
    EXPECT_EQ(entry.name, "Ada Lovelace");
    EXPECT_EQ(entry.data, standin::Server::default_feedback());
  }

  // Back to the menu, VIEW, and the project reopened from the list shows the same table.
  const std::string rows_text = "[...document.querySelectorAll('tbody tr')].map(r => r.innerText).join('\\n')";
  const Json table = program.js(rows_text);
  ASSERT_TRUE(back_to_the_menu_and_press(program, "VIEW")) << program.console();
  const std::string item = "[...document.querySelectorAll('li.list-group-item')].find(e => e.textContent.includes('Essay on CLASS_1'))";
  ASSERT_TRUE(program.click(item)) << program.console();
  ASSERT_TRUE(confirm_dialog(program));
  ASSERT_TRUE(program.wait_true("document.querySelectorAll('tbody tr').length === 2")) << program.console();
  EXPECT_TRUE(program.wait_true(rows_text + " === " + js_text(table.get<std::string>()), 10s)) << table;
  EXPECT_TRUE(program.screenshot("e2e-table-reopened", "document.querySelectorAll('tbody tr').length === 2"));

  // A second CREATE of the same class and assessment is another project (its
  // own creation time) of the same stem: its confirmation takes the first free
  // name and leaves the marked project's file as it is.
  const std::string marked_bytes = read_all(file);
  ASSERT_TRUE(back_to_the_menu_and_press(program, "CREATE")) << program.console();
  ASSERT_TRUE(choose(program, "#f_class", "CLASS_1")) << program.console();
  ASSERT_TRUE(choose(program, "#f_ass", "WORK_CLASS_1_A")) << program.console();
  ASSERT_TRUE(program.click(by_text("button", "SAVE")));
  ASSERT_TRUE(confirm_dialog(program));
  const fs::path second = home.data() / "Essay on CLASS_1 (2).vxp";
  const std::string saved_there = second.filename().string() + " saved successfully";
  ASSERT_TRUE(program.wait_true(body_has(saved_there), 20s)) << program.console();
  ASSERT_TRUE(program.wait_true(body_has("No Student submissions yet. Try adding some documents.")));
  EXPECT_TRUE(program.screenshot("e2e-second-project-own-file", body_has(saved_there)));
  EXPECT_FALSE(program.js(exists("#f_ass")).get<bool>()) << "the reference is confirmed";
  EXPECT_TRUE(read_all(file) == marked_bytes) << "the marked project's file changed";
  ASSERT_TRUE(Json::accept(read_all(second))) << read_all(second);
  const Json again = Json::parse(read_all(second));
  EXPECT_EQ(again["id"], "WORK_CLASS_1_A");
  EXPECT_EQ(again["is_ref_saved"], true);
  EXPECT_EQ(again["submissions"], Json::array());
  EXPECT_NE(again["created_at"], project["created_at"]);

  EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.err();
  EXPECT_TRUE(lines_with(program.console(), standin::kValidKey).empty()) << program.console();
}

}  // namespace
