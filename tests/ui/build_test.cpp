// A long list of new children that a main-loop pass cannot make within its time
// slice: it is built over several turns away from the document, attached once,
// and stays right when a render reaches it or its screen goes meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ui/headless/page.hpp"
#include "ui/ui.hpp"

namespace {

using namespace std::chrono_literals;
using ui::headless::DomNode;

struct ListState {
  int rows = 0;
  int offset = 0;  // each row shows its number plus this
  bool operator==(const ListState&) const = default;
};

ui::Signal<ListState>* g_list = nullptr;

struct RowProps {
  int number;
  bool operator==(const RowProps&) const = default;
};

// A row that takes its time, so that a few hundred outlast one slice.
ui::Node slow_row(const RowProps& p) {
  const auto until = std::chrono::steady_clock::now() + 1ms;
  while (std::chrono::steady_clock::now() < until) {
  }
  return ui::el("tr").child(ui::el("td").attr("class", "n").text(std::to_string(p.number)));
}

ui::Node list_table() {
  const ListState& s = g_list->read();
  if (s.rows == 0) return ui::el("p").text("none");
  ui::Nodes rows;
  for (int i = 0; i < s.rows; ++i)
    rows.push_back(ui::component(slow_row, RowProps{i + s.offset}).key(std::to_string(i)));
  return ui::el("table").child(ui::el("thead")).child(ui::el("tbody").children(std::move(rows)));
}

// The whole document as a fresh render of the same state shows it.
std::string fresh_html(const ListState& s) {
  ui::Signal<ListState> sig(s);
  auto* kept = g_list;
  g_list = &sig;
  ui::headless::HeadlessPage page;
  std::string html;
  {
    ui::Renderer r(page, ui::component(list_table));
    html = page.html();
  }
  g_list = kept;
  return html;
}

std::size_t count_ops(const ui::headless::HeadlessPage& page, const std::string& op, long long id) {
  std::size_t n = 0;
  for (const auto& e : page.edit_log())
    if (e["op"] == op && e["id"] == id) ++n;
  return n;
}

class Build : public ::testing::Test {
 protected:
  void SetUp() override {
    g_list = &list_;
    renderer_.emplace(page_, ui::component(list_table));
    page_.clear_edit_log();
  }
  void TearDown() override {
    renderer_.reset();
    g_list = nullptr;
  }
  bool attached() { return !page_.by_tag("tbody").empty(); }
  // Waits for the first pass after a write (not flush(): that one has no slice).
  void first_pass() {
    const std::size_t before = page_.batches();
    ASSERT_TRUE(ui::run_until([&] { return page_.batches() > before; }, 10s));
  }

  ui::Signal<ListState> list_{ListState{}};
  ui::headless::HeadlessPage page_;
  std::optional<ui::Renderer> renderer_;
};

TEST_F(Build, ALongListIsBuiltOverSeveralTurnsAwayFromTheDocumentAndAttachedOnce) {
  list_.set({400, 0});
  first_pass();
  ASSERT_FALSE(page_.by_tag("table").empty()) << "the table goes in at once";
  EXPECT_FALSE(attached()) << "its rows are built away from the document";

  // The main loop goes on between the turns that build.
  bool other_work_ran = false;
  ui::post_main([&] { other_work_ran = true; });
  ASSERT_TRUE(ui::run_until([&] { return other_work_ran; }));
  EXPECT_FALSE(attached());

  ASSERT_TRUE(ui::run_until([&] { return attached(); }, 60s));
  EXPECT_GT(page_.batches(), 3u);
  DomNode* body = page_.by_tag("tbody")[0];
  ASSERT_EQ(body->children().size(), 400u);
  EXPECT_EQ(page_.html(), fresh_html({400, 0}));
  // Each row made once, the body put in its table once.
  std::size_t rows_made = 0;
  for (const auto& e : page_.edit_log())
    if (e["op"] == "element" && e["tag"] == "tr") ++rows_made;
  EXPECT_EQ(rows_made, 400u);
  EXPECT_EQ(count_ops(page_, "insert", body->id()), 1u);
}

TEST_F(Build, ARenderThatReachesTheListWhileItIsBuiltShowsTheNewState) {
  list_.set({400, 0});
  first_pass();
  ASSERT_FALSE(attached());
  list_.set({300, 7});  // fewer rows, every number changed
  ASSERT_TRUE(ui::run_until([&] { return attached(); }, 60s));
  EXPECT_EQ(page_.html(), fresh_html({300, 7}));
}

TEST_F(Build, TheListGoingWhileItIsBuiltLeavesNothingBehind) {
  const std::size_t empty_nodes = page_.node_count();
  list_.set({400, 0});
  first_pass();
  ASSERT_FALSE(attached());
  list_.set({0, 0});
  ui::run_for(300ms);
  EXPECT_EQ(page_.html(), fresh_html({0, 0}));
  EXPECT_EQ(page_.node_count(), empty_nodes) << "the page forgets the rows built away from the document";
}

TEST_F(Build, AnExplicitFlushFinishesWhatTheTurnsLeft) {
  list_.set({400, 0});
  first_pass();
  ASSERT_FALSE(attached());
  ui::flush();
  ASSERT_TRUE(attached());
  EXPECT_EQ(page_.html(), fresh_html({400, 0}));
}

}  // namespace
