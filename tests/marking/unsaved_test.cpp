// What a Quit would lose: while the marking table shows, a project that differs,
// is_processing aside, from the one last written or opened, or work under way;
// nothing on any other screen. And the question Quit then asks in the page.
#include <fstream>
#include <functional>

#include "lib/util/open_project.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/unsaved.hpp"
#include "marking_fixture.hpp"
#include "root/quit.hpp"

namespace marking_test {
namespace {

ui::Json message(const std::string& method, const std::string& payload = "{}") {
  return ui::Json("{\"method_name\":\"" + method + "\",\"payload\":" + payload + "}");
}

ProjectEntries marked(std::string sid) {
  ProjectEntries e = entry(std::move(sid));
  e.is_new = false;
  e.is_name_saved = true;
  e.is_marked = true;
  e.name = "Ada Lovelace";
  e.data = standin::Server::default_feedback();
  e.score = 7;  // the total score of that feedback
  return e;
}

// The project list's open of the file, then the marking screen it moves to.
inline std::string g_open_file;
ui::Node opening_root() {
  ui::use_context_provider([] { return ui::Signal<SigApiKeyValue>(SigApiKeyValue{standin::kValidKey}); });
  g.file_open = ui::use_context_provider([] { return ui::Signal<SigFileOpen>(SigFileOpen{}); });
  g.credits = ui::use_context_provider([] { return ui::Signal<SigCredits>(SigCredits{1234.0f}); });
  ui::use_context_provider([] { return g.runs; });
  return ui::router(
      [](const std::string& path) -> ui::Node {
        if (path == "/tab_new") return ui::component(view::new_::TabNew);
        return ui::el("button").text("Open " + path).on("click", [] { lib::util::call_open_project(g_open_file); });
      },
      [](std::string_view) { return true; }, "/tab_edit");
}

class UnsavedTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    runs_until_stopped();
  }

  fs::path file() const { return dir_ / "projects" / "Essay.vxp"; }

  // Writes a project of a marked and an identified submission and opens it from
  // the list, as the teacher does; the table shows.
  void open_saved_project() {
    ProjectFile p;
    p.is_ref_saved = true;
    p.name = "Essay";
    p.class_id = "CLASS_1";
    p.id = "WORK_CLASS_1_A";
    ProjectEntries identified = marked("b");
    identified.is_marked = false;
    identified.data.clear();
    p.submissions = {marked("a"), identified};
    std::ofstream(file(), std::ios::binary) << *model::json::write_pretty(p);
    g_open_file = file().string();
    g.list.reset();
    renderer_.emplace(page_, ui::component(opening_root));
    ui::flush();
    ASSERT_TRUE(page_.click(page_.by_text("Open /tab_edit")));
    ASSERT_TRUE(ui::run_until([&] { return rows().size() == 2 && !page_.by_text(view::new_::CLASSES_MESSAGE); }))
        << "the table of the opened project";
    ui::flush();
  }

  void change(const std::string& id, const std::function<void(ProjectEntries&)>& how) {
    lib::util::change_entries(list(), [&](const ProjectEntries& e) { return e.id == id; }, how);
    ui::flush();
  }
  void save() {
    page_.click(titled("Save project"));
    ui::flush();
  }
};

TEST_F(UnsavedTest, AnOpenedProjectIsUnsavedOnlyWhenWhatSaveWouldWriteDiffers) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool unsaved;
  };
  auto rename = [this](const char* id, std::string name) { change(id, [&](auto& e) { e.name = name; }); };
  auto processing = [this](bool on) { change("ATT_b", [&](auto& e) { e.is_processing = on; }); };
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"an entry's name changed", [&] { rename("ATT_a", "Ann"); }, true},
      {"an entry marked", [this] { change("ATT_b", [](auto& e) { e.is_marked = true; }); }, true},
      {"only is_processing differs", [&] { processing(true); }, false},
      {"an entry taken and released by a run", [&] { processing(true), processing(false); }, false},
      {"a name changed and changed back", [&] { rename("ATT_a", "Ann"), rename("ATT_a", "Ada Lovelace"); }, false},
      {"an entry removed", [this] { list().set({list().peek()[0]}); }, true},
      {"an entry added",
       [this] {
         auto more = list().peek();
         more.push_back(lib::util::share_entry(entry("c")));
         list().set(std::move(more));
       },
       true},
      {"the reference changed", [] { APP_PROJECT.get()->write()->class_name = "Year 10"; }, true},
      {"saved after a change", [&] { rename("ATT_a", "Ann"), save(); }, false},
      {"a save that failed after a change",
       [&] {
         rename("ATT_a", "Ann");
         fs::remove_all(dir_ / "projects");
         save();
         EXPECT_TRUE(evaluated("Failed to write into temp file"));
         fs::create_directories(dir_ / "projects");
       },
       true},
      {"saved, then changed", [&] { save(), rename("ATT_b", "Bea"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(open_saved_project());
    EXPECT_FALSE(lib::util::something_unsaved()) << "just opened";
    c.act();
    EXPECT_EQ(lib::util::something_unsaved(), c.unsaved);
  }
}

TEST_F(UnsavedTest, EveryRunAndRowWorkUnderWayIsUnsavedUntilItEnds) {
  ASSERT_NO_FATAL_FAILURE(open_saved_project());
  for (const char* toggle : {"Batch upload files", "Identify students", "Process queued entries"}) {
    SCOPED_TRACE(toggle);
    page_.click(titled(toggle));
    ui::flush();
    EXPECT_TRUE(lib::util::something_unsaved()) << "the run is under way";
    DomNode* stop = page_.find_all([](const DomNode& n) {
      auto title = n.attr("title");
      return title && title->starts_with("Stop");
    }).at(0);
    page_.click(stop);
    ASSERT_TRUE(ui::run_until([&] { return titled(toggle) != nullptr && !lib::util::something_unsaved(); }))
        << "the run ended";
  }

  // A row's Manual marking, its mark request held at the service.
  stand_in().fail("/api/mark", standin::Fault::hold);
  page_.click(page_.by_id("bmanual_SUB_a"));
  ui::flush();
  page_.find_evaluation(" askManual('SUB_a'); ")->send(message("do_manual", R"({"sid":"SUB_a"})"));
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/mark") == 1; }));
  EXPECT_TRUE(lib::util::something_unsaved()) << "Manual marking under way";
  stand_in().release_held("/api/mark");
  ASSERT_TRUE(ui::run_until([&] { return evaluated("Submission Marked and feedback synced"); }, 20s));
  EXPECT_FALSE(lib::util::something_unsaved()) << "marked again with the feedback it had";

  // A row's Sync, its feedback request held.
  stand_in().fail("/feedback-parsed/", standin::Fault::hold);
  page_.click(titled("Sync feedback data with Server"));
  ui::flush();
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/feedback-parsed/A") == 1; }));
  EXPECT_TRUE(lib::util::something_unsaved()) << "Sync under way";
  stand_in().release_held("/feedback-parsed/A");
  ASSERT_TRUE(ui::run_until([&] { return evaluated("Entry data synced from server"); }));
  EXPECT_FALSE(lib::util::something_unsaved()) << "synced to the feedback it had";
}

TEST_F(UnsavedTest, OnlyTheMarkingTableCounts) {
  // A new project: nothing asks before its reference is confirmed and written.
  show();
  EXPECT_FALSE(lib::util::something_unsaved()) << "the reference block shows";
  ASSERT_NO_FATAL_FAILURE(choose_reference());
  confirmed_file("Essay on CLASS_1");
  EXPECT_FALSE(lib::util::something_unsaved()) << "the reference was written";
  set_list({entry("a")});
  EXPECT_TRUE(lib::util::something_unsaved()) << "a document added";

  // Gone to the menu: nothing shows what would be lost.
  page_.click(page_.by_text("Back"));
  ui::flush();
  page_.find_evaluation(" askProjectBack(); ")->send(message("do_back_project"));
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("Screen /tab_menu") != nullptr; }));
  EXPECT_FALSE(lib::util::something_unsaved());
}

// A confirmation that wrote nothing leaves the reference open and no table to
// lose; the one that writes shows the table with nothing unsaved.
TEST_F(UnsavedTest, AReferenceWhoseWriteFailedShowsNoTableToLose) {
  show();
  ASSERT_NO_FATAL_FAILURE(choose_reference());
  fs::remove_all(dir_ / "projects");
  confirm_reference();
  ASSERT_TRUE(ui::run_until([&] { return evaluated("Failed to write into temp file"); }));
  EXPECT_EQ(page_.by_text("No Student submissions yet. Try adding some documents."), nullptr);
  EXPECT_FALSE(lib::util::something_unsaved());

  fs::create_directories(dir_ / "projects");
  page_.evaluations().clear();
  confirm_reference();
  ASSERT_TRUE(ui::run_until([&] { return page_.by_text("No Student submissions yet. Try adding some documents.") != nullptr; }));
  EXPECT_FALSE(lib::util::something_unsaved());
  set_list({entry("a")});
  EXPECT_TRUE(lib::util::something_unsaved()) << "a document added";
}

// Quit with something unsaved asks in the page; the answer's cancel ends the
// question, and the next Quit asks again. (The ways that end the program are
// the end-to-end tests'.)
TEST_F(UnsavedTest, QuitAsksAndACancelLetsTheNextQuitAskAgain) {
  ASSERT_NO_FATAL_FAILURE(open_saved_project());
  change("ATT_a", [](auto& e) { e.name = "Ann"; });
  for (int round = 0; round < 2; ++round) {
    page_.evaluations().clear();
    root::quit_or_ask();
    auto* question = page_.find_evaluation(" askQuit(); ");
    ASSERT_NE(question, nullptr);
    question->send(message("quit_asked"));
    question->send(message("do_quit_cancel"));
    ui::run_for(50ms);
  }
  EXPECT_EQ(page_.evaluations().size(), 1u);
  EXPECT_NE(take_out().find("Received: {\"method_name\":\"do_quit_cancel\",\"payload\":{}}"), std::string::npos);
}

}  // namespace
}  // namespace marking_test
