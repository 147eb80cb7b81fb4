// The marking screen: the project it starts from, its effects in order, the
// reference block, the info line and what changes without touching the table.
#include "marking_fixture.hpp"
#include "lib/util/open_project.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/timer.hpp"
#include "view/credits.hpp"
#include "view/edit.hpp"
#include "view/new/table.hpp"

namespace marking_test {
namespace {

ui::Json message(const std::string& method) {
  return ui::Json("{\"method_name\":\"" + method + "\",\"payload\":{}}");
}

ProjectFile saved_project(bool saved) {
  ProjectFile p;
  p.is_ref_saved = saved;
  p.name = "Essay";
  p.class_name = "Year 9";
  p.class_id = "CLASS_c9";
  p.id = "WORK_w1";
  p.created_at = "100";
  p.submissions = {entry("a"), entry("b")};
  return p;
}

TEST_F(MarkingTest, AnOpenedProjectWithASavedReferenceIsCopiedBeforeTheClassRequest) {
  set_project(saved_project(true));
  show("/projects/Essay.vxp");
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_TRUE(project().submissions.empty()) << "the entries live in the list alone, not twice";
  EXPECT_EQ(project().name, "Essay");
  EXPECT_EQ(g.file_open->peek().value, "");
  std::string out = take_out();
  auto copied = out.find("Loading Project and setting up signals\n");
  ASSERT_NE(copied, std::string::npos) << out;
  EXPECT_LT(copied, out.find("fetch_class ")) << out;
  EXPECT_LT(out.find("fetch_class "), out.find("Classes fetched\n"));

  // Info line: names, links without only an exact leading prefix, credits text.
  const std::string base = stand_in().base_url();
  auto* cls = page_.by_text("Year 9");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->attr("href"), base + "/classes/c9");
  EXPECT_EQ(page_.by_text("Essay")->attr("href"), base + "/tasks/w1");
  EXPECT_NE(page_.by_text("1,234"), nullptr);
  EXPECT_NE(page_.by_text(std::string(dir_ / "projects")), nullptr);

  // Copied once: a later change of the flag copies nothing again.
  list();
  take_out();
  for (bool on : {false, true}) {
    ui::ScopeGuard below(g.toolbar);
    ui::find_context<ui::Signal<SigRefSaved>>().set({on});
    ui::flush();
  }
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(take_out().find("Loading Project"), std::string::npos);

  // The toolbar's Save writes them from the list.
  page_.click(titled("Save project"));
  ui::flush();
  auto written = lib::util::read_project_file((dir_ / "projects" / "Essay.vxp").string());
  ASSERT_TRUE(written);
  ASSERT_EQ(written->submissions.size(), 2u);
  EXPECT_EQ(written->submissions[0].id, entry("a").id);
  EXPECT_EQ(written->submissions[1].id, entry("b").id);
}

TEST_F(MarkingTest, AnOpenedProjectWithoutReferenceIsCopiedWhenTheReferenceIsConfirmed) {
  // The opened project stays, and so does its path, until the reference is confirmed.
  set_project(saved_project(false));
  show("/projects/Essay.vxp");
  ASSERT_NE(page_.by_id("f_class"), nullptr);
  EXPECT_EQ(g.file_open->peek().value, "/projects/Essay.vxp");
  EXPECT_EQ(project().submissions.size(), 2u) << "an opened project is not replaced";
  EXPECT_EQ(take_out().find("Loading Project"), std::string::npos);

  page_.change(page_.by_id("f_class"), "CLASS_1");
  ASSERT_TRUE(ui::run_until([&] { return page_.by_id("f_ass") && page_.by_id("f_ass")->children().size() == 3; }));
  page_.change(page_.by_id("f_ass"), "WORK_CLASS_1_A");
  page_.click(page_.by_text("SAVE"));
  ui::flush();
  auto* ev = page_.find_evaluation(" askProjectNew(); ");
  ASSERT_NE(ev, nullptr);
  ev->send(message("do_save_project"));
  ev->send(message("do_save_project_ok"));
  ASSERT_TRUE(ui::run_until([&] { return rows().size() == 2; })) << page_.html();
  EXPECT_EQ(g.file_open->peek().value, "");
  EXPECT_NE(page_.by_text("Essay on CLASS_1"), nullptr);
  EXPECT_NE(page_.by_text("Class 1-2"), nullptr);
  EXPECT_NE(take_out().find("Loading Project and setting up signals\n"), std::string::npos);
}

TEST_F(MarkingTest, LeavingTheScreenEndsTheOpenSoTheNextVisitIsANewProject) {
  set_project(saved_project(false));
  show("/projects/Essay.vxp");
  page_.click(page_.by_text("Back"));
  ui::flush();
  EXPECT_NE(page_.by_text("Screen /tab_menu"), nullptr);
  EXPECT_EQ(g.file_open->peek().value, "");
}

TEST_F(MarkingTest, ANewProjectFromTheMenuStartsEmpty) {
  ProjectFile earlier = saved_project(true);
  earlier.name = "Essay on CLASS_1";
  set_project(earlier);
  show("");
  ProjectFile fresh = project();
  EXPECT_FALSE(fresh.is_ref_saved);
  EXPECT_TRUE(fresh.submissions.empty());
  EXPECT_NE(fresh.id, earlier.id);
  EXPECT_NE(fresh.created_at, earlier.created_at);
  ASSERT_NE(page_.by_id("f_class"), nullptr) << "the reference block, not the earlier table";

  ASSERT_NO_FATAL_FAILURE(choose_reference());
  std::string file = confirmed_file("Essay on CLASS_1");
  EXPECT_NE(file.find("\"submissions\": []"), std::string::npos) << file;
  EXPECT_EQ(file.find("\"created_at\": \"100\""), std::string::npos) << file;
}

// Two projects of one title share a file stem: two classes whose assessments
// carry one title, or a second creation of one class and assessment. The second
// project's confirmation takes the first free name, "Essay 1 (2).vxp", and
// leaves the first project's file as it was; each project's Save and exports
// go to its own names, and the project list shows both.
struct OneTitle {
  const char* name;
  const char* second_class;
  const char* second_assessment;
};

void PrintTo(const OneTitle& c, std::ostream* os) { *os << c.name; }

class ProjectsOfOneTitle : public MarkingTest, public ::testing::WithParamInterface<OneTitle> {
 protected:
  // The class's assessments, the first of them titled "Essay 1".
  void offer(const std::string& essay_id) {
    stand_in().set_reply("/api/assessment",
                         standin::Reply(200, R"({"code":0,"result":[{"id":")" + essay_id +
                                                 R"(","title":"Essay 1"},{"id":"WORK_Q","title":"Quiz"}]})"));
  }
  // A marked entry of the student name.
  static ProjectEntries marked(const std::string& sid, const std::string& name) {
    ProjectEntries e = entry(sid);
    e.name = name;
    e.is_marked = true;
    e.data = R"({"questions":[{"points":3}],"overall":{"total_score":3,"raw_total":"3/10"}})";
    return e;
  }
  void save_and_export() {
    for (const char* title : {"Save project", "Export to CSV", "Export to JSON"}) page_.click(titled(title));
    ui::flush();
  }
  static std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_P(ProjectsOfOneTitle, EachHasAFileAndExportsOfItsOwn) {
  const OneTitle c = GetParam();
  const fs::path folder = dir_ / "projects";
  show("");
  offer("WORK_9A_E1");
  ASSERT_NO_FATAL_FAILURE(choose_reference("CLASS_1", "WORK_9A_E1"));
  APP_PROJECT.get()->write()->created_at = "100";  // the two creations a second apart at least
  ASSERT_FALSE(confirmed_file("Essay 1").empty());
  set_list({marked("a", "Ada")});
  save_and_export();
  const std::string first = bytes_of(folder / "Essay 1.vxp"), first_csv = bytes_of(folder / "Essay 1.csv"),
                    first_json = bytes_of(folder / "Essay 1.json");
  ASSERT_EQ(lib::util::read_project_file((folder / "Essay 1.vxp").string())->submissions.size(), 1u);
  ASSERT_NE(first_csv.find("Ada"), std::string::npos) << first_csv;
  ASSERT_NE(first_json.find("Ada"), std::string::npos) << first_json;

  // Back to the menu, and CREATE.
  ui::Navigator nav = [&] {
    ui::ScopeGuard below(g.toolbar);
    return ui::navigator();
  }();
  page_.click(page_.by_text("Back"));
  ui::flush();
  page_.find_evaluation(" askProjectBack(); ")->send(message("do_back_project"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("Screen /tab_menu") != nullptr; }));
  nav.push("/tab_new");
  ASSERT_TRUE(ui::run_until([&] { return page_.by_id("f_class") && page_.by_id("f_class")->children().size() == 3; }));
  settle();
  offer(c.second_assessment);
  ASSERT_NO_FATAL_FAILURE(choose_reference(c.second_class, c.second_assessment));
  ASSERT_EQ(project().name, "Essay 1");
  page_.evaluations().clear();
  ASSERT_FALSE(confirmed_file("Essay 1 (2)").empty());

  const fs::path second = folder / "Essay 1 (2).vxp";
  EXPECT_TRUE(evaluated("Project <b>" + second.string() + "</b> saved successfully"));
  EXPECT_FALSE(evaluated("holds another project"));
  EXPECT_TRUE(project().is_ref_saved);
  EXPECT_EQ(page_.by_id("f_class"), nullptr) << "the reference is confirmed";
  EXPECT_TRUE(bytes_of(folder / "Essay 1.vxp") == first) << "the first project's file changed";
  auto confirmed = lib::util::read_project_file(second.string());
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->created_at, project().created_at);
  EXPECT_EQ(confirmed->class_id, project().class_id);

  g.list.reset();  // the new screen's list
  set_list({marked("b", "Grace")});
  page_.evaluations().clear();
  save_and_export();
  EXPECT_TRUE(evaluated("Project <b>" + second.string() + "</b> saved successfully"));
  EXPECT_TRUE(evaluated("<b>" + (folder / "Essay 1 (2).csv").string() + "</b> CSV Exported successfully"));
  EXPECT_TRUE(evaluated("<b>" + (folder / "Essay 1 (2).json").string() + "</b> JSON Exported successfully"));
  EXPECT_NE(bytes_of(folder / "Essay 1 (2).csv").find("Grace"), std::string::npos);
  EXPECT_NE(bytes_of(folder / "Essay 1 (2).json").find("Grace"), std::string::npos);
  EXPECT_EQ(lib::util::read_project_file(second.string())->submissions.size(), 1u);
  EXPECT_TRUE(bytes_of(folder / "Essay 1.vxp") == first);
  EXPECT_TRUE(bytes_of(folder / "Essay 1.csv") == first_csv);
  EXPECT_TRUE(bytes_of(folder / "Essay 1.json") == first_json);

  std::vector<std::string> files, listed;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Essay 1 (2).csv", "Essay 1 (2).json", "Essay 1 (2).vxp", "Essay 1.csv",
                                             "Essay 1.json", "Essay 1.vxp"}));
  for (const auto& item : view::edit::list_projects(folder.string())) listed.push_back(item.name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Essay 1", "Essay 1 (2)"})) << "the project list shows both";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectsOfOneTitle,
                         ::testing::Values(OneTitle{"TwoClasses", "CLASS_2", "WORK_9B_E1"},
                                           OneTitle{"ASecondCreation", "CLASS_1", "WORK_9A_E1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A confirmation whose write fails is no confirmation: the project folder gone
// (a stick removed), or a file where the folder should be. The reference stays
// open, with the write's own warning and no success; once the folder is back,
// the same choice confirms.
struct Unwritable {
  const char* name;
  void (*spoil)(const fs::path& folder);
};

void PrintTo(const Unwritable& c, std::ostream* os) { *os << c.name; }

class AConfirmationThatWritesNothing : public MarkingTest, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(AConfirmationThatWritesNothing, LeavesTheReferenceOpen) {
  const fs::path folder = dir_ / "projects";
  show("");
  ASSERT_NO_FATAL_FAILURE(choose_reference());
  GetParam().spoil(folder);
  page_.evaluations().clear();
  take_out();
  ASSERT_NO_FATAL_FAILURE(confirm_reference());
  std::string out;
  ASSERT_TRUE(ui::run_until([&] {
    out += take_out();
    return out.find("Project Saved\n") != std::string::npos;
  })) << out;
  ui::flush();

  EXPECT_TRUE(evaluated("Failed to write into temp file"));
  EXPECT_FALSE(evaluated("saved successfully"));
  EXPECT_FALSE(project().is_ref_saved);
  EXPECT_NE(page_.by_id("f_class"), nullptr) << "the reference stays open";
  EXPECT_EQ(titled("Save project"), nullptr) << "no toolbar of a confirmed reference";
  EXPECT_EQ(page_.by_text("No Student submissions yet. Try adding some documents."), nullptr);

  fs::remove_all(folder);
  fs::create_directories(folder);
  page_.evaluations().clear();
  EXPECT_FALSE(confirmed_file(project().name).empty());
  EXPECT_TRUE(project().is_ref_saved);
  EXPECT_TRUE(evaluated("saved successfully"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AConfirmationThatWritesNothing,
    ::testing::Values(Unwritable{"FolderRemoved", [](const fs::path& folder) { fs::remove_all(folder); }},
                      Unwritable{"AFileInsteadOfTheFolder",
                                 [](const fs::path& folder) {
                                   fs::remove_all(folder);
                                   std::ofstream(folder) << "not a folder";
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// While the screen shows a project, its entries live in the list: every write of
// the project takes them from there, and leaving the screen gives them back.
class ProjectWrites : public MarkingTest {
 protected:
  std::vector<std::string> written_ids(const std::string& stem) {
    auto written = lib::util::read_project_file((dir_ / "projects" / (stem + ".vxp")).string());
    std::vector<std::string> ids;
    if (!written) return {"(unreadable)"};
    for (const auto& e : written->submissions) ids.push_back(e.id + (e.is_processing ? " processing" : ""));
    return ids;
  }

  // An open that fails leaves the open project; the screen shows it again and
  // its reference is confirmed anew.
  void reconfirm_after_a_failed_open(ui::Navigator& nav) {
    g.file_open->set({"/projects/Broken.vxp"});
    nav.push("/tab_new");
    ui::flush();
    settle();
    ASSERT_NO_FATAL_FAILURE(choose_reference());
    ASSERT_NO_FATAL_FAILURE(confirm_reference());
  }

  // The saved project opened with both entries identified, ready to be marked.
  void show_identified_project() {
    ProjectFile p = saved_project(true);
    for (auto& e : p.submissions) {
      e.is_new = false;
      e.is_name_saved = true;
    }
    set_project(p);
    show("/projects/Essay.vxp");
    list();
  }
};

// The reference confirmed in one of two dialogs shown by two SAVE presses; the
// other is answered once the table shows, after a document was added.
class WritesWhileTheTableShows : public ProjectWrites, public ::testing::WithParamInterface<bool> {};

TEST_P(WritesWhileTheTableShows, TakeTheEntriesOfTheList) {
  const bool opened = GetParam();
  if (opened) {
    set_project(saved_project(false));
    show("/projects/Essay.vxp");
  } else {
    show("");
  }
  ASSERT_NO_FATAL_FAILURE(choose_reference());
  page_.click(page_.by_text("SAVE"));
  page_.click(page_.by_text("SAVE"));
  ui::flush();
  std::vector<ui::headless::Evaluation*> dialogs;
  for (auto& e : page_.evaluations())
    if (e.script().find(" askProjectNew(); ") != std::string::npos) dialogs.push_back(&e);
  ASSERT_EQ(dialogs.size(), 2u);
  dialogs[0]->send(message("do_save_project"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_id("f_class") == nullptr; }));
  std::vector<ProjectEntries> entries = opened ? saved_project(false).submissions : std::vector<ProjectEntries>{};
  entries.push_back(entry("c"));
  set_list(entries);
  const std::vector<std::string> all =
      opened ? std::vector<std::string>{"ATT_a", "ATT_b", "ATT_c"} : std::vector<std::string>{"ATT_c"};

  take_out();
  dialogs[1]->send(message("do_save_project"));
  std::string out;
  ASSERT_TRUE(ui::run_until([&] {
    out += take_out();
    return out.find("Project Saved\n") != std::string::npos;
  }));
  EXPECT_EQ(written_ids("Essay on CLASS_1"), all) << "the dialog's save lost the entries";

  set_list({entry("d")});
  page_.click(titled("Save project"));
  ui::flush();
  EXPECT_EQ(written_ids("Essay on CLASS_1"), std::vector<std::string>{"ATT_d"}) << "the toolbar's save";
}

INSTANTIATE_TEST_SUITE_P(OpenedOrNew, WritesWhileTheTableShows, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Opened" : "New"; });

// Back, confirmed, while the service never finishes a marking job: the run ends
// with the screen, and the project holds its entries again with none left
// processing, as an open that failed then shows and writes it.
TEST_F(ProjectWrites, BackDuringAJobThatNeverEndsLeavesNothingProcessing) {
  g.runs.mark = view::new_::run_marking;
  stand_in().set_polls_until_done(1000000);
  show_identified_project();
  ui::Navigator nav = [&] {
    ui::ScopeGuard below(g.toolbar);
    return ui::navigator();
  }();
  page_.click(titled("Process queued entries"));
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 2; }));
  ui::flush();
  EXPECT_EQ(rows().at(0)->attr("class"), "table-danger");

  page_.click(page_.by_text("Back"));
  ui::flush();
  page_.find_evaluation(" askProjectBack(); ")->send(message("do_back_project"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("Screen /tab_menu") != nullptr; }));
  const std::size_t polls = stand_in().count("/api/check");
  ui::run_for(100ms);  // ten pauses between polls
  EXPECT_EQ(stand_in().count("/api/check"), polls) << "the run outlived the screen";
  ASSERT_EQ(project().submissions.size(), 2u) << "the entries left with the screen";
  for (const auto& e : project().submissions) EXPECT_FALSE(e.is_processing) << e.id;

  // An open that fails leaves this project open; its reference confirmed, it is written whole.
  ASSERT_NO_FATAL_FAILURE(reconfirm_after_a_failed_open(nav));
  ASSERT_TRUE(ui::run_until([&] { return rows().size() == 2; }));
  EXPECT_EQ(written_ids("Essay on CLASS_1"), (std::vector<std::string>{"ATT_a", "ATT_b"}));
  for (auto* row : rows()) EXPECT_FALSE(row->attr("class")) << "a row stayed processing";
}

// Stop while the status requests of a job fail: the entry keeps the job through
// a Save and a Back, and the next run asks about that job and stores its
// feedback; the submission is paid for once. The stand-in keeps its jobs.
class HeldJobs : public ProjectWrites {
 protected:
  void SetUp() override {
    ProjectWrites::SetUp();
    g.runs.mark = view::new_::run_marking;
    stand_in().set_polls_until_done(1);
    show_identified_project();
  }

  // Marks until the job's status requests fail, stops, saves and goes back to the menu.
  void stop_save_and_go_back() {
    stand_in().fail("/api/check", standin::Fault::status, 502);
    page_.click(titled("Process queued entries"));
    ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 2; }));
    page_.click(titled("Stop Marking"));
    ASSERT_TRUE(ui::run_until([&] { return evaluated("Marking process stopped"); }));
    ui::flush();
    auto entries = lib::util::plain_entries(list().peek());
    ASSERT_FALSE(entries[0].is_marked);
    ASSERT_EQ(entries[0].job_id, "JOB_1");
    page_.click(titled("Save project"));
    ui::flush();
    page_.click(page_.by_text("Back"));
    ui::flush();
    page_.find_evaluation(" askProjectBack(); ")->send(message("do_back_project"));
    ASSERT_TRUE(ui::run_until([&] { return page_.by_text("Screen /tab_menu") != nullptr; }));
    stand_in().clear("/api/check");
    g.list.reset();
  }

  // Marks the shown project to its end: entry a gets the feedback of the job it held.
  void mark_again_and_check() {
    ASSERT_TRUE(ui::run_until([&] { return rows().size() == 2; }));
    const std::size_t polls = stand_in().count("/api/check");
    page_.evaluations().clear();
    page_.click(titled("Process queued entries"));
    ASSERT_TRUE(ui::run_until([&] { return evaluated("All recent identified files have been marked"); }));
    ui::flush();
    const auto entries = lib::util::plain_entries(list().peek());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].is_marked);
    EXPECT_EQ(entries[0].data, standin::Server::default_feedback());
    EXPECT_EQ(entries[0].job_id, "");
    EXPECT_TRUE(entries[1].is_marked);
    const auto marks = stand_in().received("/api/mark");
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& r) { return r.body == R"({"sub_id":"SUB_a"})"; }), 1)
        << "the submission was paid for twice";
    EXPECT_EQ(stand_in().received("/api/check").at(polls).body, R"({"qid":"JOB_1"})");
  }
};

TEST_F(HeldJobs, AreKeptInTheOpenProjectAcrossABack) {
  ASSERT_NO_FATAL_FAILURE(stop_save_and_go_back());
  ASSERT_EQ(project().submissions.at(0).job_id, "JOB_1");

  // An open that fails leaves this project open; its reference confirmed, it shows again.
  ui::Navigator nav = [&] {
    ui::ScopeGuard below(g.other);
    return ui::navigator();
  }();
  ASSERT_NO_FATAL_FAILURE(reconfirm_after_a_failed_open(nav));
  ASSERT_NO_FATAL_FAILURE(mark_again_and_check());
}

// Needs the project file to keep the entry's job id.
TEST_F(HeldJobs, AreAskedAboutAgainAcrossASaveAndOpen) {
  ASSERT_NO_FATAL_FAILURE(stop_save_and_go_back());
  set_project(ProjectFile{});  // another day: nothing of the project is left in memory
  {
    ui::ScopeGuard below(g.other);
    lib::util::call_open_project((dir_ / "projects" / "Essay.vxp").string());
  }
  ui::flush();
  settle();
  ASSERT_NO_FATAL_FAILURE(mark_again_and_check());
}

TEST_F(MarkingTest, ReferenceBlockChecksItsChoicesAndSyncResetsTheClass) {
  show("");
  EXPECT_EQ(page_.by_id("f_class")->children().size(), 3u);
  EXPECT_EQ(page_.by_id("f_ass"), nullptr);
  page_.click(page_.by_text("SAVE"));
  EXPECT_TRUE(evaluated("Pick a class and its assessment first."));

  page_.change(page_.by_id("f_class"), "CLASS_2");
  ui::flush();
  EXPECT_NE(page_.by_text(view::new_::ASSESSMENTS_MESSAGE), nullptr) << "overlay while the assessments come";
  ASSERT_TRUE(ui::run_until([&] { return !page_.by_text(view::new_::ASSESSMENTS_MESSAGE); }));
  ui::flush();
  EXPECT_EQ(project().class_id, "CLASS_2");
  EXPECT_EQ(project().class_name, "Class 3-4");
  page_.click(page_.by_text("SAVE"));
  EXPECT_TRUE(evaluated("Pick an assessment first."));

  page_.change(page_.by_id("f_ass"), "WORK_CLASS_2_B");
  EXPECT_EQ(project().name, "Quiz of CLASS_2");
  EXPECT_EQ(project().id, "WORK_CLASS_2_B");
  std::string out = take_out();
  for (const char* line : {"Selected Class CLASS_2\n", "Selected Class title: Class 3-4\n", "Assessment fetched\n",
                           "Selected Ass WORK_CLASS_2_B\n", "Selected Ass title: Quiz of CLASS_2\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;

  // Sync Information puts the class back; SAVE then asks for a class again.
  page_.click(page_.find_all([](const DomNode& n) { return n.attr("title") == "Sync Information"; }).at(0));
  ui::flush();
  settle();
  EXPECT_EQ(page_.by_id("f_ass"), nullptr);
  EXPECT_TRUE(evaluated("$('#f_class').val('-1')"));
  page_.evaluations().clear();
  page_.click(page_.by_text("SAVE"));
  EXPECT_TRUE(evaluated("Pick a class and its assessment first."));

  // A class again: the assessment chosen before belonged to the earlier choice.
  page_.change(page_.by_id("f_class"), "CLASS_1");
  page_.click(page_.by_text("SAVE"));
  EXPECT_TRUE(evaluated("Pick an assessment first."));
  EXPECT_FALSE(evaluated(" askProjectNew(); "));
}

// What SAVE writes is what the page shows: another class drops the assessment of
// the one before, in the project and on the page, until one of its own is chosen.
TEST_F(MarkingTest, AnotherClassDropsTheAssessmentChosenForTheClassBefore) {
  show("");
  auto assessments_of = [&](const std::string& class_id) {
    page_.change(page_.by_id("f_class"), class_id);
    return ui::run_until([&] {
      ui::flush();
      auto* ass = page_.by_id("f_ass");
      return !page_.by_text(view::new_::ASSESSMENTS_MESSAGE) && ass && ass->children().size() == 3 &&
             ass->children().at(1)->attr("value") == "WORK_" + class_id + "_A";
    });
  };
  ASSERT_TRUE(assessments_of("CLASS_1"));
  page_.change(page_.by_id("f_ass"), "WORK_CLASS_1_A");
  EXPECT_EQ(project().name, "Essay on CLASS_1");

  page_.evaluations().clear();
  page_.change(page_.by_id("f_class"), "CLASS_2");
  ui::flush();
  EXPECT_EQ(page_.by_id("f_ass")->children().size(), 1u) << "no option of the earlier class is left to pick";
  EXPECT_TRUE(evaluated("$('#f_ass').val('-1')"));
  EXPECT_EQ(project().name, "");
  EXPECT_EQ(project().id, "");
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return page_.by_id("f_ass")->children().size() == 3; }));
  EXPECT_EQ(project().class_id, "CLASS_2");
  page_.click(page_.by_text("SAVE"));
  EXPECT_TRUE(evaluated("Pick an assessment first."));
  EXPECT_FALSE(evaluated(" askProjectNew(); "));

  page_.change(page_.by_id("f_ass"), "WORK_CLASS_2_B");
  std::string file = confirmed_file("Quiz of CLASS_2");
  EXPECT_NE(file.find("\"class_id\": \"CLASS_2\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"id\": \"WORK_CLASS_2_B\""), std::string::npos) << file;
}

// Two classes chosen one after the other before the first one's assessments
// came: the list that answers the class chosen before is dropped whenever it
// comes, and the overlay stays until the list of the class chosen now is in.
class LateAssessments : public MarkingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LateAssessments, LandOnlyUnderTheirOwnClass) {
  const bool earlier_first = GetParam();
  show("");
  stand_in().fail("/api/assessment", standin::Fault::hold);
  page_.change(page_.by_id("f_class"), "CLASS_1");
  page_.change(page_.by_id("f_class"), "CLASS_2");
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/assessment") == 2; }));
  auto overlay = [&] {
    ui::flush();
    return page_.by_text(view::new_::ASSESSMENTS_MESSAGE) != nullptr;
  };
  auto options = [&] {
    std::vector<std::string> values;
    for (auto* o : page_.by_id("f_ass")->children()) values.push_back(o->attr("value").value_or(""));
    return values;
  };
  const std::vector<std::string> second = {"-1", "WORK_CLASS_2_A", "WORK_CLASS_2_B"};

  std::string out;
  auto printed = [&](const std::string& line) {
    return ui::run_until([&] {
      out += take_out();
      return out.find(line) != std::string::npos;
    });
  };
  const std::string dropped = "Assessments of CLASS_1 dropped: another class is chosen\n";
  if (earlier_first) {
    stand_in().release_held("/api/assessment", "CLASS_1");
    ASSERT_TRUE(printed(dropped));
    EXPECT_TRUE(overlay()) << "the overlay went before the chosen class's list came";
    EXPECT_EQ(options(), std::vector<std::string>{"-1"});
  }
  stand_in().release_held("/api/assessment", "CLASS_2");
  ASSERT_TRUE(printed("Assessment fetched\n"));
  EXPECT_FALSE(overlay());
  EXPECT_EQ(options(), second);
  if (!earlier_first) {
    stand_in().release_held("/api/assessment", "CLASS_1");
    ASSERT_TRUE(printed(dropped));
    EXPECT_FALSE(overlay());
    EXPECT_EQ(options(), second);
  }
  EXPECT_EQ(out.find("Assessment fetched\n"), out.rfind("Assessment fetched\n")) << "one list taken";

  page_.change(page_.by_id("f_ass"), "WORK_CLASS_2_A");
  std::string file = confirmed_file("Essay on CLASS_2");
  EXPECT_NE(file.find("\"class_id\": \"CLASS_2\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"id\": \"WORK_CLASS_2_A\""), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, LateAssessments, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "EarlierClassFirst" : "LaterClassFirst"; });

// Back to "-- Select a class --" while a class's assessments are on their way:
// no list is coming for that choice, so the late one takes the overlay away.
TEST_F(MarkingTest, NoClassChosenDropsALateListAndTheOverlayGoes) {
  show("");
  stand_in().fail("/api/assessment", standin::Fault::hold);
  page_.change(page_.by_id("f_class"), "CLASS_1");
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/assessment") == 1; }));
  page_.change(page_.by_id("f_class"), "-1");
  ui::flush();
  EXPECT_NE(page_.by_text(view::new_::ASSESSMENTS_MESSAGE), nullptr);
  stand_in().release_held("/api/assessment");
  ASSERT_TRUE(ui::run_until([&] {
    ui::flush();
    return !page_.by_text(view::new_::ASSESSMENTS_MESSAGE);
  }));
  EXPECT_EQ(page_.by_id("f_ass"), nullptr);
  EXPECT_NE(take_out().find("Assessments of CLASS_1 dropped: another class is chosen\n"), std::string::npos);
  page_.change(page_.by_id("f_class"), "CLASS_2");
  ui::flush();
  EXPECT_EQ(page_.by_id("f_ass")->children().size(), 1u) << "nothing of the dropped list is offered";
}

TEST_F(MarkingTest, FailedClassListLeavesTheFirstOptionAndHidesTheOverlay) {
  stand_in().fail("/api/class", standin::Fault::status, 500);
  show("");
  EXPECT_EQ(page_.by_id("f_class")->children().size(), 1u);
  EXPECT_NE(take_err().find("fetch_classes error: "), std::string::npos);
  stand_in().fail("/api/class", standin::Fault::refuse);
  page_.click(page_.find_all([](const DomNode& n) { return n.attr("title") == "Sync Information"; }).at(0));
  ui::flush();
  settle();
  EXPECT_NE(take_out().find("Failed to fetch classes: code=1\n"), std::string::npos);
}

// The ids of every node of the table, to tell its edits from the others.
std::set<long long> subtree_ids(DomNode* n) {
  std::set<long long> ids{n->id()};
  for (auto* c : n->children()) ids.merge(subtree_ids(c));
  return ids;
}

TEST_F(MarkingTest, TickerCreditsOverlayAndProgressSendNoEditToTheTable) {
  g.runs.upload = [](view::new_::UploadSignals s) -> ui::Task<> {
    for (int i = 1; i <= 5 && !s.stop.peek().value; ++i) {
      s.progress.set({{"ATT_a", ProgressInfo{"a.pdf", i * 20.0}}});
      co_await ui::sleep_real(2ms);
    }
    while (!s.stop.peek().value) co_await ui::sleep_real(2ms);
    s.busy.set({false});
    s.stop.set({false});
  };
  stand_in().fail("/api/class", standin::Fault::stall);
  ProjectFile p = saved_project(true);
  for (auto& e : p.submissions) e.is_uploaded = true;  // rows with name fields
  set_project(p);
  g.open_path = "/projects/Essay.vxp";
  renderer_.emplace(page_, ui::component(test_root));
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return rows().size() == 2; }));
  ASSERT_NE(page_.by_text(view::new_::CLASSES_MESSAGE), nullptr);
  list();
  std::set<long long> table = subtree_ids(page_.by_tag("table").at(0));
  page_.clear_edit_log();

  stand_in().clear("/api/class");
  stand_in().release_stalled();  // the overlay goes
  settle();
  {
    ui::ScopeGuard below(g.toolbar);
    lib::util::start_timer();
  }
  ASSERT_TRUE(ui::run_until([&] { return page_.by_id("timer") && page_.by_id("timer")->text_content() == "0:03"; }));
  g.credits->set({98765.5f});
  page_.click(titled("Batch upload files"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("a.pdf") != nullptr; }));
  ui::run_for(20ms);
  ui::flush();
  EXPECT_NE(page_.by_text("98,765.5"), nullptr);

  for (const auto& op : page_.edit_log()) {
    for (const char* member : {"id", "parent"}) {
      if (op.contains(member) && op[member].is_number()) {
        EXPECT_FALSE(table.count(op[member].get<long long>())) << op.dump();
      }
    }
  }
  EXPECT_FALSE(page_.edit_log().empty());
}

// A class list that never answers keeps the loading overlay up; Back still
// leaves the screen, after its confirmation once the reference is saved, and
// the request left behind changes nothing when it answers at last.
TEST_F(MarkingTest, BackLeavesTheScreenWhileTheClassListNeverAnswers) {
  stand_in().fail("/api/class", standin::Fault::stall);
  set_project(saved_project(true));
  g.open_path = "/projects/Essay.vxp";
  renderer_.emplace(page_, ui::component(test_root));
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/class") == 1; }, 10s));
  ui::flush();
  ASSERT_NE(page_.by_text(view::new_::CLASSES_MESSAGE), nullptr);

  page_.click(page_.by_text("Back"));
  ui::flush();
  auto* ev = page_.find_evaluation(" askProjectBack(); ");
  ASSERT_NE(ev, nullptr);
  ev->send(message("do_back_project"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("Screen /tab_menu") != nullptr; }, 10s));

  stand_in().clear("/api/class");
  stand_in().release_stalled();
  ui::run_for(200ms);
  EXPECT_EQ(take_out().find("Classes fetched"), std::string::npos);
  EXPECT_EQ(take_err(), "");
}

TEST(MarkingText, TimerCreditsWidthsPrefixesAndFileNames) {
  for (auto [s, t] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {3600, "60:00"}, {7385, "123:05"}})
    EXPECT_EQ(view::new_::timer_text(s), t);
  for (auto [f, t] : std::vector<std::pair<float, std::string>>{{0, "0"},
                                                                {950, "950"},
                                                                {1234, "1,234"},
                                                                {1234567, "1,234,567"},
                                                                {1234.5f, "1,234.5"},
                                                                {-1234, "-1,234"},
                                                                {0.1f, "0.1"},
                                                                {16777217.0f, "16,777,216"}})
    EXPECT_EQ(view::credits_text(f), t) << f;
  for (auto [d, t] : std::vector<std::pair<double, std::string>>{{30, "30"}, {33.5, "33.5"}, {0, "0"}, {100, "100"},
                                                                 {1.0 / 3 * 100, "33.33333333333333"}})
    EXPECT_EQ(view::new_::progress_width(d), t);
  for (auto [id, t] : std::vector<std::pair<std::string, std::string>>{
           {"CLASS_12", "12"}, {"CLASS_", ""}, {"class_12", "class_12"}, {"X_CLASS_1", "X_CLASS_1"}, {"", ""}})
    EXPECT_EQ(view::new_::without_prefix(id, "CLASS_"), t);
  for (auto [p, t] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b/report.pdf", "report.pdf"}, {"", "Unknown File"}, {"/", "Unknown File"}, {"/a/..", "Unknown File"}})
    EXPECT_EQ(view::new_::file_name_of(p), t) << p;
}

}  // namespace
}  // namespace marking_test
