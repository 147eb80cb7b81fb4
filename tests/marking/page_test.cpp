// The submissions table in the real web view: a row's button asks through the
// real SweetAlert2 dialog, the confirm button's answer reaches the dispatcher,
// and the confirmed action reaches the stand-in service with the texts unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cells.hpp"
#include "embedded/NOTIFY_SCRIPT.hpp"
#include "lib/util/service/client.hpp"
#include "platform/http/client.hpp"
#include "platform/web_files.hpp"
#include "support/cells_env.hpp"
#include "support/standin/client_env.hpp"
#include "support/standin/standin.hpp"
#include "support/page_libraries.hpp"
#include "support/web_page.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "view/new/run_steps.hpp"
#include "view/new/screen.hpp"
#include "view/new/table.hpp"

namespace {

using namespace std::chrono_literals;
using namespace model::data;
using ui::Json;

using test_support::js_string;
using test_support::load_libraries;

using test_support::stand_in;

// A name that mixes both quote kinds, a closing script tag, a template placeholder and backticks;
// the tests check that it reaches the service and the field byte for byte.
const std::string kName = "O'Brien \"Bo\" </script> ${x} `y`";
// Its single quote ends up inside element ids such as bmanual_SUB_o'k, so scripts that look it up
// pass it through js_string.
const std::string kOddSid = "SUB_o'k";

// SetUp fills g_entries before the renderer exists, because table_screen's provider copies it
// once; g_list keeps the signal the table was given, so tests can read it.
std::vector<ProjectEntries> g_entries;
std::optional<lib::util::SubmissionsSignal> g_list;

// What the marking screen gives its table: the list, the tasks' owner and the timer.
ui::Node table_screen() {
  // The list starts as a shared copy of g_entries; later edits by the table show up through
  // g_list, not in g_entries.
  g_list = ui::use_context_provider([] { return lib::util::SubmissionsSignal(lib::util::share_entries(g_entries)); });
  ui::use_context_provider([] { return ui::Signal<SigTimer>(); });
  ui::use_context_provider([] { return ui::Signal<SigElapsed>(); });
  ui::use_task_owner<view::new_::MarkingTasks>();
  return ui::component(view::new_::SubmissionsTable, view::new_::TableProps{*g_list});
}

// The sid is used as given, without a prefix. is_new holds only when the entry is neither uploaded
// nor marked, and a marked entry also counts as name-saved; for example, entry("SUB_up1", true,
// false) gives id "ATT_SUB_up1", path "/tmp/ATT_SUB_up1.pdf" and is_uploaded alone.
ProjectEntries entry(std::string sid, bool uploaded, bool marked) {
  ProjectEntries e;
  e.id = "ATT_" + sid;
  e.sid = std::move(sid);
  e.path = "/tmp/" + e.id + ".pdf";
  e.is_new = !uploaded && !marked;
  e.is_uploaded = uploaded;
  e.is_name_saved = marked;
  e.is_marked = marked;
  // The name "Old" lets a test see that a confirmed action sent nothing.
  e.name = "Old";
  return e;
}

class PageTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brisklet-page-marking-XXXXXX";
    dir_ = mkdtemp(tmpl);
    test_support::put_data(AppProps{dir_});
    AppConfig config;
    config.project_folder = dir_.string();
    config.api_key = standin::kValidKey;
    test_support::put_config(config);
    test_support::put_project(ProjectFile{});
    test_support::use_fresh_stand_in();
    ui::clock::set_speedup(1000);

    page_ = std::make_unique<test_support::WebPage>();
    load_libraries(*page_);
    ui::set_current_page(&page_->view());
    // The entries cover three kinds of row: new, uploaded, and marked with the quoted sid.
    g_entries = {entry("SUB_new1", false, false), entry("SUB_up1", true, false), entry(kOddSid, false, true)};
    renderer_.emplace(page_->view(), ui::component(table_screen));
    // The Save button of the uploaded row exists only once the table has rendered, so this wait
    // gates every test.
    ASSERT_TRUE(ui::run_until([&] { return page_value("!!document.getElementById('bname_SUB_up1')") == true; }));
  }
  void TearDown() override {
    renderer_.reset();
    ui::set_current_page(nullptr);
    page_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The page passes the expression's value to brisklet.send, and value_of returns what arrives as
  // Json.
  Json page_value(const std::string& expression) { return page_->value_of("brisklet.send(" + expression + ");"); }

  // Waits for an element and clicks it, as the user would.
  void click(const std::string& selector) {
    ASSERT_TRUE(test_support::click_when_there(*page_, selector)) << "nothing to click at " << selector;
  }
  // Unlike click, this does not wait: it fails at once, naming the id, if the element is absent.
  void click_id(const std::string& id) {
    ASSERT_EQ(page_value("(() => { const b = document.getElementById(" + js_string(id) +
                         "); if (b) b.click(); return !!b; })()"),
              true)
        << id;
  }
  // Returns nullptr once the entry has left the list, which is how removal is checked.
  const ProjectEntries* find(const std::string& sid) {
    for (const auto& e : g_list->peek())
      if (e->sid == sid) return e.get();
    return nullptr;
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_support::WebPage> page_;
  std::optional<ui::Renderer> renderer_;
};

TEST_F(PageTable, SaveNameSendsWhatIsTypedUnchanged) {
  page_value("(() => { document.getElementById('name_SUB_up1').value = " + js_string(kName) + "; return 1; })()");
  click_id("bname_SUB_up1");
  click(".swal2-confirm");
  // The list entry changes only after the service's answer, hence the long wait.
  ASSERT_TRUE(ui::run_until([&] { return find("SUB_up1")->name == kName; }, 10s));
  auto saved = stand_in().received("/api/save");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(Json::parse(saved[0].body)["name"], kName);
  EXPECT_EQ(Json::parse(saved[0].body)["sub_id"], "SUB_up1");
  // The row got its new entry: the field shows the stored name, as text.
  ASSERT_TRUE(ui::run_until([&] { return page_value("document.getElementById('name_SUB_up1').value") == kName; }));
}

// What the teacher types stays while a run takes the entry and releases it, and
// it is what the confirmed Save sends.
TEST_F(PageTable, ATypedNameOutlivesARunOnItsEntry) {
  const std::string typed = "Ana Typed";
  page_value("(() => { document.getElementById('name_SUB_up1').value = " + js_string(typed) + "; return 1; })()");
  // Reads the class of the table row that holds the name field.
  auto row_class = [&] { return page_value("document.getElementById('name_SUB_up1').closest('tr').className"); };
  // Marking the entry as processing re-renders its row as table-danger; the typed field value must
  // survive that re-render and its undoing.
  view::new_::set_processing(*g_list, "ATT_SUB_up1", true);
  ASSERT_TRUE(ui::run_until([&] { return row_class() == "table-danger"; }));
  view::new_::set_processing(*g_list, "ATT_SUB_up1", false);
  ASSERT_TRUE(ui::run_until([&] { return row_class() == ""; }));
  EXPECT_EQ(page_value("document.getElementById('name_SUB_up1').value"), typed);

  click_id("bname_SUB_up1");
  click(".swal2-confirm");
  ASSERT_TRUE(ui::run_until([&] { return find("SUB_up1")->name == typed; }, 10s));
  auto saved = stand_in().received("/api/save");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(Json::parse(saved[0].body)["name"], typed);
}

TEST_F(PageTable, RemoveTakesTheEntryOffAfterTheConfirmation) {
  click_id(std::string("bname_SUB_new1"));  // a row without a name field: confirming sends nothing
  click(".swal2-confirm");
  // A fixed wait, since the expected outcome is that nothing changes.
  ui::run_for(100ms);
  EXPECT_EQ(find("SUB_new1")->name, "Old");
  // querySelector returns the first matching button, which is the SUB_new1 row because g_entries
  // puts it first.
  page_value("(() => { document.querySelector('[title=\"Remove this Entry\"]').click(); return 1; })()");
  click(".swal2-confirm");
  ASSERT_TRUE(ui::run_until([&] { return find("SUB_new1") == nullptr; }, 10s));
  ASSERT_TRUE(ui::run_until([&] { return page_value("!!document.getElementById('bname_SUB_new1')") == false; }));
  EXPECT_EQ(stand_in().count("/api/delete"), 0u) << "a new entry is only removed locally";
}

TEST_F(PageTable, ManualMarkingOfASidWithAQuoteReachesTheService) {
  click_id("bmanual_" + kOddSid);
  click(".swal2-confirm");
  // Manual marking counts as finished when the entry's data is filled in.
  ASSERT_TRUE(ui::run_until([&] { return !find(kOddSid)->data.empty(); }, 20s));
  auto marked = stand_in().received("/api/mark");
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(Json::parse(marked[0].body)["sub_id"], kOddSid);
  // The row's manual-marking button is enabled again after the run.
  EXPECT_EQ(page_value("document.getElementById(" + js_string("bmanual_" + kOddSid) + ").disabled"), false);
}

}  // namespace
