// The marking toolbar: its buttons by state, the run toggle rule, Save, Back,
// Help and the progress footer.
#include <fstream>
#include <functional>
#include <iterator>

#include "marking_fixture.hpp"
#include "lib/util/store/store.hpp"

namespace marking_test {
namespace {

class ToolbarTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    runs_until_stopped();
  }
  void show_saved(std::vector<ProjectEntries> entries) {
    ProjectFile p;
    p.is_ref_saved = true;
    p.name = "Essay";
    p.submissions = std::move(entries);
    set_project(p);
    show("/projects/Essay.vxp");
    list();
  }
  std::vector<std::string> toolbar_titles() {
    std::vector<std::string> out;
    for (auto* b : page_.by_tag("button"))
      if (b->parent() && page_.by_id("toolbar") && is_below(b, page_.by_id("toolbar"))) out.push_back(*b->attr("title"));
    return out;
  }
  static bool is_below(DomNode* n, DomNode* top) {
    for (; n; n = n->parent())
      if (n == top) return true;
    return false;
  }
  DomNode* toggle(int i) {
    const char* titles[3][2] = {{"Batch upload files", "Stop Batch upload"},
                                {"Identify students", "Stop Identify"},
                                {"Process queued entries", "Stop Marking"}};
    DomNode* b = titled(titles[i][0]);
    return b ? b : titled(titles[i][1]);
  }
};

TEST_F(ToolbarTest, ShowsBackAndHelpUntilTheReferenceIsSaved) {
  show("");
  EXPECT_EQ(toolbar_titles(), (std::vector<std::string>{"Back", "Help"}));
  page_.click(titled("Help"));
  EXPECT_TRUE(evaluated("<b>Sync Information</b>: Use this option"));
  page_.click(titled("Back"));
  ui::flush();
  EXPECT_NE(page_.by_text("Screen /tab_menu"), nullptr);
}

TEST_F(ToolbarTest, SavedReferenceShowsAllNineAndBackAsksFirst) {
  show_saved({});
  EXPECT_EQ(toolbar_titles(),
            (std::vector<std::string>{"Back", "Save project", "Export to JSON", "Export to CSV", "Add documents",
                                      "Batch upload files", "Identify students", "Process queued entries", "Help"}));
  page_.click(titled("Help"));
  EXPECT_TRUE(evaluated("Use <b>Add documents</b> to add some files for student submissions."));
  page_.click(titled("Back"));
  ui::flush();
  EXPECT_TRUE(evaluated(" askProjectBack(); "));
  EXPECT_EQ(page_.by_text("Screen /tab_menu"), nullptr);
  set_list({entry("a")});
  page_.click(titled("Help"));
  EXPECT_TRUE(evaluated("<b>Process queued submissions</b>: Once all student names"));
}

TEST_F(ToolbarTest, RunToggleRule) {
  show_saved({});
  // Empty list: the member's warning, and nothing starts.
  const char* empty[] = {"Don't have any data to upload yet.", "Don't have any data to identify yet.",
                         "Don't have any data to process yet."};
  for (int i = 0; i < 3; ++i) {
    page_.click(toggle(i));
    ui::flush();
    EXPECT_TRUE(evaluated(empty[i]));
    EXPECT_EQ(toggle(i)->attr("class"), "btn btn-outline-dark text-warning");
  }
  EXPECT_EQ(page_.by_id("progress_total"), nullptr);

  set_list({entry("a")});
  // Start: busy look, start notice, footer; upload busy disables the other two.
  page_.click(toggle(0));
  ui::flush();
  EXPECT_TRUE(evaluated("Will upload recent files added. Tap again to stop uploading."));
  EXPECT_EQ(toggle(0)->attr("class"), "btn btn-danger");
  EXPECT_EQ(toggle(0)->attr("title"), "Stop Batch upload");
  EXPECT_TRUE(toggle(1)->has_attr("disabled"));
  EXPECT_TRUE(toggle(2)->has_attr("disabled"));
  EXPECT_NE(page_.by_id("progress_total"), nullptr);
  // A second press asks the run to stop; it ends by itself.
  page_.click(toggle(0));
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return toggle(0)->attr("title") == "Batch upload files"; }));
  EXPECT_FALSE(toggle(1)->has_attr("disabled"));
  EXPECT_EQ(page_.by_id("progress_total"), nullptr);

  // Marking: a stop request disables the button and shows the persistent notice.
  page_.click(toggle(2));
  ui::flush();
  EXPECT_TRUE(evaluated("Will mark recent identified files. Tap again to stop."));
  EXPECT_EQ(toggle(2)->attr("title"), "Stop Marking");
  page_.evaluations().clear();
  g.runs.mark = nullptr;  // a second run would not start anyway
  page_.click(toggle(2));
  ui::flush();
  EXPECT_TRUE(evaluated("notify_perm('warning'"));
  EXPECT_TRUE(evaluated("Marking process cancelled. Please wait until current process completed."));
  // Until the stopping run ends: the start title, disabled, the busy look (the
  // run cannot end before the loop turns).
  EXPECT_EQ(toggle(2)->attr("title"), "Process queued entries");
  EXPECT_TRUE(toggle(2)->has_attr("disabled"));
  EXPECT_EQ(toggle(2)->attr("class"), "btn btn-danger");
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return toggle(2)->attr("class") == "btn btn-outline-dark text-warning"; }));
  EXPECT_FALSE(toggle(2)->has_attr("disabled"));

  // The empty-list warning comes first even while a run is busy.
  page_.click(toggle(1));
  ui::flush();
  set_list({});
  page_.evaluations().clear();
  page_.click(toggle(1));
  EXPECT_TRUE(evaluated("Don't have any data to identify yet."));
  EXPECT_EQ(toggle(1)->attr("title"), "Stop Identify");
}

TEST_F(ToolbarTest, MarkButtonIsDisabledFromTheStopRequestToTheEnd) {
  // A run that, once asked to stop, ends only when the test lets it.
  static bool may_end;
  may_end = false;
  g.runs.mark = [](view::new_::MarkSignals s) -> ui::Task<> {
    while (!s.stop.peek().value || !may_end) co_await ui::sleep_real(2ms);
    s.busy.set({false});
    s.stop.set({false});
  };
  show_saved({entry("a")});
  page_.click(toggle(2));
  ui::flush();
  EXPECT_FALSE(toggle(2)->has_attr("disabled"));
  page_.click(toggle(2));
  ui::run_for(20ms);
  ui::flush();
  // Between the request and the end of the run: busy, offering no stop, not pressable.
  auto* mark = toggle(2);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->attr("class"), "btn btn-danger");
  EXPECT_EQ(mark->attr("title"), "Process queued entries");
  EXPECT_TRUE(mark->has_attr("disabled"));

  may_end = true;
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return toggle(2)->attr("class") == "btn btn-outline-dark text-warning"; }));
  EXPECT_FALSE(toggle(2)->has_attr("disabled"));
}

TEST_F(ToolbarTest, FooterShowsOneNameAndOneBarPerItem) {
  g.runs.upload = [](view::new_::UploadSignals s) -> ui::Task<> {
    s.progress.update([](auto m) {
      m["ATT_a"] = ProgressInfo{"a.pdf", 30};
      return m;
    });
    co_await run_until_stopped(s);
  };
  g.runs.identify = [](view::new_::IdentifySignals s) -> ui::Task<> {
    s.progress.update([](auto m) {
      m["ATT_b"] = ProgressInfo{"b.pdf", 33.5};
      return m;
    });
    co_await run_until_stopped(s);
  };
  show_saved({entry("a"), entry("b")});
  page_.click(toggle(0));
  ui::flush();
  page_.click(titled("Identify students"));  // disabled while uploading: the page delivers nothing
  ui::flush();
  EXPECT_EQ(page_.by_id("progress_total")->children().size(), 1u);
  page_.click(toggle(0));
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return !toggle(1)->has_attr("disabled"); }));
  page_.click(toggle(1));
  ui::flush();
  // The stopped upload leaves its item, as a stopped upload does.
  auto* message = page_.by_id("progress_message");
  ASSERT_NE(message, nullptr);
  std::vector<std::string> names, widths;
  for (auto* c : message->children())
    if (c->is_text()) names.push_back(c->text());
  for (auto* bar : page_.by_id("progress_total")->children()) widths.push_back(*bar->attr("style"));
  std::sort(names.begin(), names.end());
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(widths, (std::vector<std::string>{"width: 30%", "width: 33.5%"}));
}

TEST_F(ToolbarTest, SaveWritesTheProjectWithTheListEncrypted) {
  show_saved({});
  set_list({entry("a"), entry("b")});
  take_out();
  page_.click(titled("Save project"));
  ui::flush();
  std::string out = take_out();
  std::string folder = (dir_ / "projects").string();
  std::size_t at = 0;
  for (std::string line : {std::string("Init Saving entries\n"), "Modify values \"" + folder + "\"\n", std::string("Before Extract\n"),
                           std::string("Extracting Project ProjectFile {"), std::string("Project Saved\n")}) {
    auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  EXPECT_TRUE(project().submissions.empty()) << "the entries are held once, in the list";
  std::ifstream file(dir_ / "projects" / "Essay.vxp", std::ios::binary);
  ASSERT_TRUE(file.good());
  // Not its first byte: a random nonce starts with '{' once in 256 saves.
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(bytes.find("\"is_ref_saved\""), std::string::npos) << "written encrypted";
  auto written = lib::util::read_project_file((dir_ / "projects" / "Essay.vxp").string());
  ASSERT_TRUE(written);
  ASSERT_EQ(written->submissions.size(), 2u);
  EXPECT_EQ(written->submissions[1].id, entry("b").id);
  EXPECT_TRUE(evaluated("saved successfully"));
}

// A project opened from a copy renamed by hand, whose stem names another
// project's file: its Save goes back to the copy while the copy holds it or is
// gone, and never to the other project's file, nor over a file that cannot be
// read. Once the copy holds another project, the Save takes the first free name.
TEST_F(ToolbarTest, SaveOfARenamedProjectGoesBackToItsCopy) {
  const fs::path folder = dir_ / "projects";
  const fs::path theirs = folder / "Essay.vxp", copy = folder / "Essay (9B).vxp", free = folder / "Essay (2).vxp";
  auto write = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  auto bytes_of = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ProjectFile other;
  other.is_ref_saved = true;
  other.name = "Essay";
  other.class_id = "CLASS_9A";
  other.submissions = {entry("x")};
  const std::string other_bytes = *model::json::write_pretty(other);
  write(theirs, other_bytes);
  ProjectFile mine = other;
  mine.class_id = "CLASS_9B";
  mine.id = "WORK_9B";
  write(copy, *model::json::write_pretty(mine));
  lib::util::hold_project_file(copy, platform::file_stamp(copy), mine);  // as its open did
  set_project(mine);
  show(copy.string());
  set_list({entry("a"), entry("b")});

  struct Case {
    const char* what;
    std::function<void()> before;
    fs::path written;
  } cases[] = {
      {"the copy holds it", [] {}, copy},
      {"the copy gone, the stem a file that cannot be read",
       [&] {
         fs::remove(copy);
         write(theirs, "a file under another installation's key");
       },
       copy},
      {"the copy now holds another project", [&] { write(copy, other_bytes); }, free},
      {"the free name taken is its own", [] {}, free},
  };
  for (const auto& c : cases) {
    c.before();
    const std::string theirs_bytes = bytes_of(theirs), copy_bytes = bytes_of(copy);
    page_.evaluations().clear();
    page_.click(titled("Save project"));
    ui::flush();
    EXPECT_TRUE(evaluated("Project <b>" + c.written.string() + "</b> saved successfully")) << c.what;
    EXPECT_FALSE(evaluated("holds another project")) << c.what;
    auto written = lib::util::read_project_file(c.written.string());
    ASSERT_TRUE(written) << c.what;
    EXPECT_EQ(written->class_id, "CLASS_9B") << c.what;
    EXPECT_EQ(written->submissions.size(), 2u) << c.what;
    EXPECT_TRUE(bytes_of(theirs) == theirs_bytes) << c.what;
    if (c.written != copy) {
      EXPECT_TRUE(bytes_of(copy) == copy_bytes) << c.what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.written == copy ? 2 : 3)
        << c.what;
  }
}

}  // namespace
}  // namespace marking_test
