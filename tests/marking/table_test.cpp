// The submissions table: rows by entry state, rows kept by entry, typing kept
// while another row changes, and the row actions.
#include "marking_fixture.hpp"
#include "lib/util/bridge/escape.hpp"
#include "view/new/runs.hpp"
#include "view/new/table.hpp"

namespace marking_test {
namespace {

// The six states an entry can carry, all false by default, so each case names only those it sets.
struct Flags {
  bool is_new = false, uploaded = false, name_saved = false, marked = false, auto_name = false, processing = false;
};

// Starts from the fixture's entry for the sid and overwrites every flag and the name, so any of
// them left unset in Flags is false on the entry. The name is empty unless given.
ProjectEntries with(std::string sid, Flags f, std::string name = "") {
  ProjectEntries e = entry(std::move(sid));
  e.is_new = f.is_new;
  e.is_uploaded = f.uploaded;
  e.is_name_saved = f.name_saved;
  e.is_marked = f.marked;
  e.is_auto_name = f.auto_name;
  e.is_processing = f.processing;
  e.name = std::move(name);
  return e;
}

class TableTest : public MarkingTest {
 protected:
  // Loads a project whose reference is saved and whose submissions are the given entries, opens it
  // at a fixed path, then calls list(). The tests below expect an entry made from "a" to carry sid
  // SUB_a and path /tmp/work/a.pdf.
  void show_saved(std::vector<ProjectEntries> entries) {
    ProjectFile p;
    p.is_ref_saved = true;
    p.submissions = std::move(entries);
    set_project(p);
    show("/projects/p.vxp");
    list();
  }
  // Reaches the row's action buttons as the children of the first child of the third cell, in the
  // order named on the disabled field below. at() throws if a row is laid out differently.
  std::vector<DomNode*> buttons(DomNode* row) { return row->children().at(2)->children().at(0)->children(); }
};

TEST_F(TableTest, RowsShowTheirEntryState) {
  struct Case {
    const char* what;
    Flags flags;
    std::vector<std::string> images;
    std::vector<bool> disabled;  // Save name, Remove, View feedback, Manual, Sync
    bool field;
  };
  // Worked cases: a name saved by the service disables Save name and shows the name as text. A
  // marked entry enables all five buttons, even with its name not saved, and that case shows no
  // image and no field. A processing entry keeps the images of its other flags.
  const std::vector<Case> cases = {
      {"added", {.is_new = true}, {"New File"}, {false, false, true, true, true}, false},
      {"uploaded", {.uploaded = true}, {"Uploaded File"}, {false, false, true, true, true}, true},
      {"named by the service", {.name_saved = true, .auto_name = true}, {"Name Identified File"},
       {true, false, true, true, true}, false},
      {"named by hand", {.name_saved = true}, {"Name Identified File"}, {false, false, true, true, true}, true},
      {"marked", {.name_saved = true, .marked = true}, {"Marked Submission"}, {false, false, false, false, false}, true},
      {"all three, processing", {.is_new = true, .uploaded = true, .name_saved = true, .processing = true},
       {"New File", "Uploaded File", "Name Identified File"}, {false, false, true, true, true}, true},
      {"marked, name not saved", {.marked = true}, {}, {false, false, false, false, false}, false},
      {"uploaded and named by the service", {.uploaded = true, .auto_name = true}, {"Uploaded File"},
       {false, false, true, true, true}, false},
  };
  std::vector<ProjectEntries> entries;
  // Entry i gets sid s<i> and name Ada, so row i can be matched to case i.
  for (std::size_t i = 0; i < cases.size(); ++i) entries.push_back(with("s" + std::to_string(i), cases[i].flags, "Ada"));
  show_saved(entries);
  ASSERT_EQ(rows().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    DomNode* row = rows()[i];
    // A row that is not processing has no class attribute at all, not an empty one.
    EXPECT_EQ(row->attr("class"), c.flags.processing ? std::optional<std::string>("table-danger") : std::nullopt);
    DomNode* number = row->children()[0];
    // The non-new form keeps a trailing space, so the class is a fixed part plus a part that is
    // empty unless the entry is new.
    EXPECT_EQ(number->attr("class"), c.flags.is_new ? "text-end bg-warning" : "text-end ");
    // The number is the one-based position: case 0 shows 1 and case 7 shows 8.
    EXPECT_EQ(number->text_content(), std::to_string(i + 1));
    std::vector<std::string> images;
    // Every status image must carry a title; its absence would dereference an empty optional.
    for (auto* img : row->children()[1]->children()) images.push_back(*img->attr("title"));
    EXPECT_EQ(images, c.images);
    std::vector<bool> disabled;
    for (auto* b : buttons(row)) disabled.push_back(b->has_attr("disabled"));
    EXPECT_EQ(disabled, c.disabled);
    // The editable field exists only where the case says so; otherwise the name is plain text in
    // the fourth cell.
    DomNode* field = page_.by_id("name_SUB_s" + std::to_string(i));
    EXPECT_EQ(field != nullptr, c.field);
    if (field) {
      EXPECT_EQ(field->value(), "Ada");
    } else {
      EXPECT_EQ(row->children()[3]->text_content(), "Ada");
    }
    EXPECT_EQ(buttons(row)[0]->attr("id"), "bname_SUB_s" + std::to_string(i));
    EXPECT_EQ(buttons(row)[3]->attr("id"), "bmanual_SUB_s" + std::to_string(i));
    // The fifth cell's link shows the base name and carries the full path in its title.
    DomNode* path = row->children()[4]->children()[0];
    EXPECT_EQ(path->attr("title"), "/tmp/work/s" + std::to_string(i) + ".pdf");
    EXPECT_EQ(path->text_content(), "s" + std::to_string(i) + ".pdf");
  }
}

TEST_F(TableTest, RowsStayWithTheirEntryWhenAnEarlierOneGoes) {
  Flags marked{.name_saved = true, .marked = true};
  show_saved({with("a", marked), with("b", marked), with("c", marked)});
  // Keeps row b's node so that the node after the removal can be compared by identity.
  DomNode* row_b = rows()[1];
  // Sets an attribute the table itself does not hold. If the row were rebuilt or its nodes shifted
  // to another entry, this mark would vanish or move to c.
  page_.by_id("bmanual_SUB_b")->set_attr("disabled", "");  // as a re-marking's script does
  auto rest = list().peek();
  rest.erase(rest.begin());
  // Drops entry a from the list; the table follows at the next flush.
  list().set(rest);
  ui::flush();
  ASSERT_EQ(rows().size(), 2u);
  // The same node, not a copy, now stands first.
  EXPECT_EQ(rows()[0], row_b);
  EXPECT_TRUE(page_.by_id("bmanual_SUB_b")->has_attr("disabled"));
  EXPECT_FALSE(page_.by_id("bmanual_SUB_c")->has_attr("disabled"));
  // The numbers follow the new positions: b shows 1 and c shows 2.
  EXPECT_EQ(rows()[0]->children()[0]->text_content(), "1");
  EXPECT_EQ(rows()[1]->children()[0]->text_content(), "2");
}

// Two entries of one id, as a file edited by hand or merged can hold: each has
// its own row, in file order, and each row's actions act on its own entry.
TEST_F(TableTest, EntriesThatShareAnIdHaveARowEach) {
  ProjectEntries first = with("one", {.uploaded = true}, "Ada");
  ProjectEntries second = with("two", {.name_saved = true, .marked = true}, "Grace");
  // The two entries now share an id but keep different sids, one and two.
  second.id = first.id;
  show_saved({first, second, with("three", {.is_new = true})});
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_EQ(page_.by_id("name_SUB_one")->value(), "Ada");
  EXPECT_EQ(page_.by_id("name_SUB_two")->value(), "Grace");
  EXPECT_NE(page_.by_text("one.pdf"), nullptr);
  EXPECT_NE(page_.by_text("two.pdf"), nullptr);
  // View feedback is the third button and is disabled for an unmarked entry.
  EXPECT_TRUE(buttons(rows()[0]).at(2)->has_attr("disabled")) << "the first entry is not marked";
  EXPECT_FALSE(buttons(rows()[1]).at(2)->has_attr("disabled"));

  page_.click(buttons(rows()[1]).at(2));  // View feedback
  page_.click(page_.by_text("one.pdf"));
  // Each click acts on its own row: the feedback URL is the second entry's, and the file is the
  // first entry's path as a file URI.
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{stand_in().base_url() + "/feedback/TWO", "file:///tmp/work/one.pdf"}));
  page_.click(buttons(rows()[0]).at(0));  // Save name
  ui::flush();
  EXPECT_TRUE(page_.last_evaluation()->script().ends_with(" askSave('SUB_one'); "));

  // The Remove click only asks the page; the send below stands in for the user's confirmation with
  // the entry's sid.
  page_.click(buttons(rows()[0]).at(1));  // Remove, confirmed: the first entry goes, the second stays
  ui::flush();
  ASSERT_TRUE(page_.last_evaluation()->script().ends_with(" askDeleteLocal('SUB_one'); "));
  page_.last_evaluation()->send(ui::Json(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_one"}})"));
  // Flushes on each turn until the removal shows, since the delete runs as a task.
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return rows().size() == 2; }));
  EXPECT_EQ(page_.by_id("name_SUB_one"), nullptr);
  EXPECT_EQ(page_.by_id("name_SUB_two")->value(), "Grace");
  EXPECT_EQ(rows()[0]->children()[0]->text_content(), "1");
  // The row left is the marked second entry, so the removal went by sid and not by the shared id.
  EXPECT_FALSE(buttons(rows()[0]).at(2)->has_attr("disabled"));
}

TEST_F(TableTest, TypingSurvivesOtherChangesAndGivesWayToItsStoredName) {
  Flags up{.uploaded = true};
  show_saved({with("a", up, "A"), with("b", up, "B"), with("c", up, "C")});
  page_.input(page_.by_id("name_SUB_b"), "Typed");
  // Starts a fresh log, so only edits made by the change below are checked.
  page_.clear_edit_log();
  // Marks only entry a as processing; b, holding the typed text, is not touched.
  lib::util::change_entries(list(), [](const auto& e) { return e.sid == "SUB_a"; }, [](auto& e) { e.is_processing = true; });
  ui::flush();
  EXPECT_EQ(page_.by_id("name_SUB_b")->value(), "Typed");
  EXPECT_EQ(rows()[0]->attr("class"), "table-danger");
  // Only the changed row's edits went out.
  std::set<long long> others;
  // Collects the node ids of rows b and c and of all their descendants.
  for (auto* r : {rows()[1], rows()[2]}) {
    std::function<void(DomNode*)> add = [&](DomNode* n) {
      others.insert(n->id());
      for (auto* c : n->children()) add(c);
    };
    add(r);
  }
  for (const auto& op : page_.edit_log()) {
    // No edit may address any node of the unchanged rows.
    EXPECT_FALSE(op.contains("id") && others.count(op["id"].get<long long>())) << op.dump();
    // Nor is anything made anew in it: the browser would lay the whole table out again.
    EXPECT_NE(op["op"], "element") << op.dump();
  }

  // Removing the first row renumbers the others; what is typed stays.
  auto rest = list().peek();
  // Removes entry a, so b moves to the first place.
  rest.erase(rest.begin());
  list().set(rest);
  ui::flush();
  EXPECT_EQ(rows()[0]->children()[0]->text_content(), "1");
  EXPECT_EQ(page_.by_id("name_SUB_b")->value(), "Typed");
  // Its own entry changes but keeps its stored name, as an identify result may: still typed.
  lib::util::change_entries(list(), [](const auto& e) { return e.sid == "SUB_b"; }, [](auto& e) {
    // Resaving the same stored name "B" is no change to the name, so the typed text stays.
    e.is_name_saved = true;
    e.name = "B";
  });
  ui::flush();
  EXPECT_EQ(page_.by_id("name_SUB_b")->value(), "Typed");
  // Its stored name changes: the field shows it.
  lib::util::change_entries(list(), [](const auto& e) { return e.sid == "SUB_b"; }, [](auto& e) { e.name = "Stored"; });
  ui::flush();
  EXPECT_EQ(page_.by_id("name_SUB_b")->value(), "Stored");
}

// What the teacher types stays while a run takes the entry and releases it, and
// it is what the confirmed Save sends.
TEST_F(TableTest, ATypedNameOutlivesARunOnItsEntryAndIsWhatSaveSends) {
  // Installs the real marking run, so Process queued entries works on the list.
  g.runs.mark = view::new_::run_marking;
  show_saved({with("a", {.name_saved = true}, "Old")});
  page_.input(page_.by_id("name_SUB_a"), "Typed");
  page_.click(titled("Process queued entries"));
  // Waits until the run has taken the entry, which shows as table-danger.
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return rows().at(0)->attr("class") == "table-danger"; }));
  ASSERT_TRUE(ui::run_until([&] { return evaluated("All recent identified files have been marked"); }));
  ui::flush();
  // attr returns an empty optional once the class is gone, which the run's release should bring
  // about.
  ASSERT_FALSE(rows().at(0)->attr("class")) << "the run did not release the entry";
  EXPECT_TRUE(list().peek().at(0)->is_marked);
  EXPECT_EQ(page_.by_id("name_SUB_a")->value(), "Typed");

  // The Save click only asks the page; the confirmation carries the name.
  page_.click(titled("Save and Finalized Name/ID"));
  ui::flush();
  auto* dialog = page_.find_evaluation(" askSave('SUB_a'); ");
  ASSERT_NE(dialog, nullptr);
  // As askSave does: the field's value, read at the confirmation.
  const ui::Json answer = {{"method_name", "do_save_name"},
                           {"payload", {{"sid", "SUB_a"}, {"name", page_.by_id("name_SUB_a")->value()}}}};
  dialog->send(ui::Json(answer.dump()));
  // Waits for the save to land in the stored entry.
  ASSERT_TRUE(ui::run_until([&] { return list().peek().at(0)->name == "Typed"; }));
  auto saves = stand_in().received("/api/save");
  ASSERT_EQ(saves.size(), 1u);
  // Exactly one save went out, carrying the typed name, not Old.
  EXPECT_EQ(saves[0].body, R"({"sub_id":"SUB_a","name":"Typed"})");
}

// Remove, confirmed while a marking run works on another entry and the service is
// slow to answer the delete: the row goes at once, and nothing is asked for it
// again, neither by the run nor by a Sync that comes late.
TEST_F(TableTest, ARemovedEntryGoesAtTheConfirmationAndGetsNoRequest) {
  g.runs.mark = view::new_::run_marking;
  // Holds every delete request unanswered until it is released below.
  stand_in().fail("/api/delete", standin::Fault::hold);
  Flags named{.name_saved = true};
  show_saved({with("a", named), with("b", named)});
  page_.click(titled("Process queued entries"));
  // A check request shows the run has started before the removal.
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 1; }));
  // Index 1 picks the second Remove button, the one in row b.
  page_.click(titled("Remove this Entry", 1));
  ui::flush();
  auto* dialog = page_.find_evaluation(" askDeleteLocal('SUB_b'); ");
  ASSERT_NE(dialog, nullptr);
  dialog->send(ui::Json(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_b"}})"));
  // The delete stays unanswered until the end: the row must not wait for it.
  ASSERT_TRUE(ui::run_until([&] { ui::flush(); return rows().size() == 1; }, 2s)) << "the row waited for the service";
  EXPECT_EQ(page_.by_id("bname_SUB_b"), nullptr);
  // The delete did reach the service and waits there.
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/delete") == 1; }));

  ASSERT_TRUE(ui::run_until([&] { return evaluated("All recent identified files have been marked"); }));
  auto marks = stand_in().received("/api/mark");
  ASSERT_EQ(marks.size(), 1u);
  // The run marked only a, the entry still in the list.
  EXPECT_EQ(marks[0].body, R"({"sub_id":"SUB_a"})");
  {
    ui::ScopeGuard below(g.toolbar);
    // Starts a Sync for the removed sid after the removal.
    ui::spawn(view::new_::sync_entry_feedback("SUB_b", list()));
  }
  stand_in().release_held("/api/delete");
  // Gives the released reply and the late Sync time to act.
  ui::run_for(50ms);
  EXPECT_EQ(stand_in().count("/feedback-parsed/B"), 0u);
  EXPECT_FALSE(evaluated("Entry data synced from server"));
  // The delete's late reply must not drop or alter the remaining entry.
  ASSERT_EQ(list().peek().size(), 1u) << "the delete's reply changed the list";
  EXPECT_TRUE(list().peek()[0]->is_marked);
}

TEST_F(TableTest, ConfirmationsAskThePageAndOutliveTheirRow) {
  // A sid with a single quote and a backslash tests the quoting of the sid inside each page
  // script.
  const std::string odd = "SUB_o'k\\x";
  ProjectEntries e = with("a", {.name_saved = true, .marked = true});
  e.sid = odd;
  show_saved({e});
  const std::string escaped = lib::util::escape_single_quoted(odd);
  struct Case {
    std::string title, snippet;
  };
  // Each button's title and the script call it must end with, the sid escaped for a single-quoted
  // string.
  for (const Case& c : std::vector<Case>{{"Save and Finalized Name/ID", " askSave('" + escaped + "'); "},
                                         {"Remove this Entry", " askDeleteLocal('" + escaped + "'); "},
                                         {"Manual marking again", " askManual('" + escaped + "'); "}}) {
    page_.click(titled(c.title));
    ui::flush();
    ASSERT_NE(page_.last_evaluation(), nullptr);
    EXPECT_TRUE(page_.last_evaluation()->script().ends_with(c.snippet)) << c.snippet;
  }
  auto* remove = page_.find_evaluation("askDeleteLocal");
  // Emptying the list removes the row that opened the dialog.
  set_list({});
  EXPECT_TRUE(remove->host_listening()) << "the dialog's task belongs to the screen";
}

TEST_F(TableTest, ViewFeedbackAndTheFileOpenWithTheDefaultHandler) {
  ProjectEntries e = with("ab12", {.name_saved = true, .marked = true});
  show_saved({e});
  page_.click(titled("View feedback"));
  page_.click(page_.by_text("ab12.pdf"));
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{stand_in().base_url() + "/feedback/AB12", "file:///tmp/work/ab12.pdf"}));
  // Makes every open fail from here on, so both clicks must report to standard error.
  desktop_.succeed = false;
  page_.click(titled("View feedback"));
  page_.click(page_.by_text("ab12.pdf"));
  std::string err = take_err();
  // The error names the URL and quotes the handler's message.
  EXPECT_NE(err.find("Failed to open url '" + stand_in().base_url() + "/feedback/AB12': \"no default application\""), std::string::npos) << err;
  EXPECT_NE(err.find("Failed to open file '/tmp/work/ab12.pdf': "), std::string::npos) << err;
}

// The file link opens the entry's path only as a local file, by its file URI:
// a web address there (a hand-edited or shared project) opens no browser.
TEST_F(TableTest, TheFileLinkOpensOnlyALocalFile) {
  struct Case {
    std::string path, link;
    std::optional<std::string> uri;  // none: nothing is opened
  };
  // Only an absolute local path opens, as a percent-encoded file URI. Web addresses and a relative
  // path open nothing and report an error.
  const Case cases[] = {
      {"/tmp/work/Größe 1 #2 100%.pdf", "Größe 1 #2 100%.pdf",
       "file:///tmp/work/Gr%C3%B6%C3%9Fe%201%20%232%20100%25.pdf"},
      {"http://example.com/a.pdf", "a.pdf", std::nullopt},
      {"https://example.com/feedback/b.pdf", "b.pdf", std::nullopt},
      {"work/c.pdf", "c.pdf", std::nullopt},
  };
  std::vector<ProjectEntries> entries;
  for (const auto& c : cases) {
    // Sids f0 to f3 follow the case order.
    entries.push_back(with("f" + std::to_string(entries.size()), {.name_saved = true}));
    entries.back().path = c.path;
  }
  show_saved(entries);
  for (const auto& c : cases) {
    desktop_.opened.clear();
    take_err();
    // click returns false when there is nothing to click, such as a missing link.
    ASSERT_TRUE(page_.click(page_.by_text(c.link))) << c.link;
    const std::string err = take_err();
    if (c.uri) {
      EXPECT_EQ(desktop_.opened, std::vector<std::string>{*c.uri}) << c.path;
      EXPECT_EQ(err, "") << c.path;
    } else {
      EXPECT_TRUE(desktop_.opened.empty()) << c.path << ": " << desktop_.opened.front();
      // rfind at position 0 tests that the error starts with the quoted path.
      EXPECT_EQ(err.rfind("Failed to open file '" + c.path + "': \"", 0), 0u) << err;
    }
  }
}

TEST_F(TableTest, SyncStoresTheFeedbackAndItsTotalInEveryEntryWithTheSid) {
  struct Case {
    std::string body;
    std::int64_t score;
    int status = 200;
  };
  // The total is kept only when it fits a signed 64-bit integer. A fraction, a string, or
  // 9223372036854775808 (one past the largest such value) gives 0.
  const std::vector<Case> cases = {
      {standin::Server::default_feedback(), 7},
      {R"({"overall":{"total_score":-3}})", -3},
      {R"({"overall":{"total_score":2.5}})", 0},
      {R"({"overall":{"total_score":"7"}})", 0},
      {R"({"overall":{"total_score":9223372036854775808}})", 0},
      // A JSON object is feedback whatever the status it comes with.
      {R"({"overall":{"total_score":6}})", 6, 404},
  };
  Flags marked{.name_saved = true, .marked = true};
  // The twin shares sid x but has its own id and job, so Sync must fill both entries with that
  // sid.
  ProjectEntries twin = with("x", marked);
  twin.id = "ATT_twin";
  twin.job_id = "JOB_9";
  show_saved({with("x", marked), with("y", marked), twin});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Only sid X gets feedback, so y must stay empty.
    stand_in().set_feedback("X", c.body, "application/json", c.status);
    page_.evaluations().clear();
    page_.click(titled("Sync feedback data with Server"));
    ASSERT_TRUE(ui::run_until([&] { return evaluated("Entry data synced from server"); }));
    auto now = lib::util::plain_entries(list().peek());
    // Positions 0 and 2 hold the two entries with sid SUB_x.
    for (std::size_t i : {0u, 2u}) {
      EXPECT_EQ(now[i].data, c.body);
      EXPECT_EQ(now[i].score, c.score);
    }
    EXPECT_EQ(now[0].job_id, "");
    // Sync writes feedback and score but leaves the job id alone.
    EXPECT_EQ(now[2].job_id, "JOB_9") << "Sync changed the job the entry holds";
    EXPECT_EQ(now[1].data, "");
    EXPECT_EQ(take_err(), "");
  }
}

// A reply that is not a JSON object is no feedback, whatever its status, and
// neither is a failed fetch (a page cut short, or one longer than a reply may
// be): nothing changes, and the notice says so.
TEST_F(TableTest, SyncOfAReplyThatIsNotFeedbackChangesNothing) {
  struct Case {
    const char* name;
    std::string body;  // empty: the fault below
    int status;
    const char* err;   // the start of standard error ("" for none)
    std::optional<standin::Fault> fault = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"html_502", "<html><body><h1>502 Bad Gateway</h1></body></html>", 502,
       "Failed to parse JSON into dynamic value: "},
      {"page_200", "<!DOCTYPE html><title>Sign in to the network</title>", 200,
       "Failed to parse JSON into dynamic value: "},
      {"json_array", R"([{"overall":{"total_score":7}}])", 200, ""},
      // One level past the reader's depth limit is not JSON, its total not taken.
      {"too_deep",
       R"({"overall":{"total_score":5},"deep":)" + std::string(model::json::kMaxDepth, '[') +
           std::string(model::json::kMaxDepth, ']') + "}",
       200, "Failed to parse JSON into dynamic value: "},
      {"too_long", std::string(platform::http::kMaxReplyBody + 1, ' '), 200, "fetch_feedback error: "},
      {"cut_short", "", 200, "fetch_feedback error: ", standin::Fault::truncate},
      {"reset", "", 200, "fetch_feedback error: ", standin::Fault::reset},
  };
  Flags marked{.name_saved = true, .marked = true};
  ProjectEntries held = with("x", marked);
  // Gives the entry stored feedback, score and job, so that any change by a failed Sync would show
  // in the comparison.
  held.data = standin::Server::default_feedback();
  held.score = 7;
  held.job_id = "JOB_9";
  show_saved({held, with("y", marked)});
  // Snapshot of the list; every case must leave it equal to this.
  const auto before = list().peek();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's reply or fault.
    stand_in().clear("/feedback-parsed/X");
    if (c.fault) {
      stand_in().fail("/feedback-parsed/X", *c.fault);
    } else {
      stand_in().set_feedback("X", c.body, "text/html", c.status);
    }
    page_.evaluations().clear();
    page_.click(titled("Sync feedback data with Server"));
    ASSERT_TRUE(ui::run_until([&] { return evaluated("Feedback could not be fetched. Nothing was changed."); }));
    EXPECT_TRUE(evaluated(" notify('warning','top','right', \"Feedback could not be fetched. Nothing was changed.\"); "));
    EXPECT_FALSE(evaluated("Entry data synced from server"));
    EXPECT_EQ(list().peek(), before);
    const std::string err = take_err();
    if (*c.err) {
      EXPECT_TRUE(err.starts_with(c.err)) << err;
      // Each failure writes exactly one line to standard error.
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

}  // namespace
}  // namespace marking_test
