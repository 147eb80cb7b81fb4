// The diff: what edits a re-render sends to the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/headless/page.hpp"
#include "ui/ui.hpp"

namespace {

// A submission row of the plain table: sid becomes part of the button's id, and marked decides
// whether that button carries the disabled attribute.
struct Row {
  std::string sid;
  bool marked = false;
};

// Read by table(); each test points it at its own signal before building the Renderer, because the
// component takes no arguments.
ui::Signal<std::vector<Row>>* g_rows = nullptr;

// The first cell shows the position plus one, so a row's text depends on where it sits as well as
// on its Row; the button is disabled exactly when the row is not marked.
ui::Node row_markup(std::size_t i, const Row& r) {
  return ui::el("tr").child(ui::el("td").attr("class", "text-end ").text(std::to_string(i + 1))).child(
      ui::el("td").child(ui::el("button")
                             .attr("id", "bmanual_" + r.sid)
                             .attr("class", "btn btn-small btn-secondary")
                             .attr_if(!r.marked, "disabled")
                             .on("click", [] {})
                             .child(ui::el("i").attr("class", "fa-solid fa-angles-up"))));
}

// Rows carry no keys and are rebuilt on every render, so a re-render can only match old and new
// rows by position.
ui::Node table() {
  const auto& rows = g_rows->read();
  auto body = ui::el("tbody").reserve(rows.size());
  ui::Nodes trs;
  trs.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) trs.push_back(row_markup(i, rows[i]));
  return ui::el("table").child(std::move(body).children(std::move(trs)));
}

// With 5000 rows, marking row 4321 must produce a single remove_attr edit on that row's button and
// nothing for the other 4999 rows.
TEST(Diff, OneRowOfAFiveThousandRowTableCostsEditsForThatRowOnly) {
  std::vector<Row> rows(5000);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].sid = "SUB_" + std::to_string(i);
  ui::Signal<std::vector<Row>> sig(rows);
  g_rows = &sig;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(table));
  // The button's node is found before the change so that its id can be compared with the edit that
  // follows; clearing the log leaves only the re-render's edits in it.
  auto* button = page.by_id("bmanual_SUB_4321");
  ASSERT_TRUE(button && button->has_attr("disabled"));
  page.clear_edit_log();

  // with_mut changes the vector in place, and flush() runs the pending re-render at once instead
  // of waiting for the main loop.
  sig.with_mut([](auto& v) { v[4321].marked = true; });
  ui::flush();
  ASSERT_EQ(page.edit_log().size(), 1u);
  EXPECT_EQ(page.edit_log()[0], (ui::Json{{"op", "remove_attr"}, {"id", button->id()}, {"name", "disabled"}}));
  EXPECT_FALSE(page.by_id("bmanual_SUB_4321")->has_attr("disabled"));

  // Removing the first row: rows are matched by position, so the numbers and ids
  // of later rows change in place and only the last row goes.
  page.clear_edit_log();
  sig.with_mut([](auto& v) { v.erase(v.begin()); });
  ui::flush();
  EXPECT_EQ(page.by_tag("tr").size(), 4999u);
  // The tr's text is just its number cell, since the button holds only an icon; position 0 still
  // shows "1" even though it now holds SUB_1.
  EXPECT_EQ(page.by_tag("tr")[0]->text_content(), "1");
  EXPECT_NE(page.by_id("bmanual_SUB_1"), nullptr);
  EXPECT_EQ(page.by_id("bmanual_SUB_0"), nullptr);
}

// The diff compares against the previous render, not against the page, so an attribute a script
// adds is left alone while the render's own condition stays the same.
TEST(Diff, AnAttributeSetByAPageScriptSurvivesUntilItsConditionChanges) {
  std::vector<Row> rows{{"SUB_a", true}};
  ui::Signal<std::vector<Row>> sig(rows);
  g_rows = &sig;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(table));
  auto* button = page.by_id("bmanual_SUB_a");
  ASSERT_FALSE(button->has_attr("disabled"));

  // marked is true, so the render never asked for disabled; setting it directly on the node is
  // invisible to the diff.
  button->set_attr("disabled", "");  // a page script disables it during a re-marking
  sig.with_mut([](auto& v) { v.push_back({"SUB_b", false}); });
  ui::flush();
  EXPECT_TRUE(page.by_id("bmanual_SUB_a")->has_attr("disabled"));  // untouched: condition unchanged
  EXPECT_FALSE(page.click("bmanual_SUB_a"));                         // and a disabled button gets no click

  // Flipping marked to false and back takes two flushes: the first writes disabled (already
  // there), the second removes it, which clears the script's attribute too.
  sig.with_mut([](auto& v) { v[0].marked = false; });
  ui::flush();
  sig.with_mut([](auto& v) { v[0].marked = true; });
  ui::flush();
  EXPECT_FALSE(page.by_id("bmanual_SUB_a")->has_attr("disabled"));  // the condition changed: written again
}

// Rows as keyed components of props that share their entry, as the marking table's
// rows do: an unchanged row is skipped whole.
struct Entry {
  // Shared by pointer between the list and a row's props, so a changed row is a new Entry object
  // and an unchanged one keeps the same pointer.
  std::string sid;
  std::string name;
};
using Shared = std::shared_ptr<const Entry>;

// Props that count their copies: the layer must move them, never copy them.
int g_props_copies = 0;
// Equality compares the shared_ptr itself, not the Entry's text: a new Entry with the same sid and
// name still counts as a change. Each copy raises g_props_copies, while a move does not.
struct NamedRow {
  std::size_t position;
  Shared entry;
  NamedRow(std::size_t p, Shared e) : position(p), entry(std::move(e)) {}
  NamedRow(NamedRow&&) = default;
  NamedRow(const NamedRow& o) : position(o.position), entry(o.entry) { ++g_props_copies; }
  bool operator==(const NamedRow& o) const { return position == o.position && entry == o.entry; }
};
ui::Signal<std::vector<Shared>>* g_named = nullptr;
// Counts calls of named_row, which is how the tests tell rendered rows from skipped ones.
int g_row_renders = 0;

// The input's value is set as a property, so what the user types lives in the page until the row
// renders again.
ui::Node named_row(const NamedRow& r) {
  ++g_row_renders;
  return ui::el("tr")
      .child(ui::el("td").text(std::to_string(r.position + 1)))
      .child(ui::el("td").child(ui::el("input").attr("id", "name_" + r.entry->sid).prop("value", r.entry->name)));
}

// Keyed by sid so that rows keep their nodes when they shift; position is part of the props, so a
// shifted row compares unequal and renders again to show its new number.
ui::Node named_table() {
  const auto& list = g_named->read();
  ui::Nodes rows;
  rows.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    rows.push_back(ui::component(named_row, NamedRow{i, list[i]}).key(list[i]->sid));
  return ui::el("tbody").children(std::move(rows));
}

// Every node id at or below n.
void ids_below(const ui::headless::DomNode& n, std::vector<long long>& out) {
  // Pre-order walk collecting the id of n and of every node under it.
  out.push_back(n.id());
  for (auto* c : n.children()) ids_below(*c, out);
}

class NamedTable : public testing::Test {
 protected:
  // Counters are reset before the Renderer is made, so the first render's 5000 row renders are
  // what the tests start from.
  NamedTable() {
    std::vector<Shared> entries;
    for (int i = 0; i < 5000; ++i)
      entries.push_back(std::make_shared<const Entry>(Entry{"SUB_" + std::to_string(i), "Student " + std::to_string(i)}));
    list.set(std::move(entries));
    g_named = &list;
    g_row_renders = 0;
    g_props_copies = 0;
    app.emplace(page, ui::component(named_table));
  }
  // Drops the Renderer first, while the page and the signal it reads still exist.
  ~NamedTable() override { app.reset(); }

  // The edits of the last flush touch only the nodes of the given rows.
  void expect_edits_within(std::vector<std::string> sids) {
    std::vector<long long> allowed;
    // From a row's input, up through its td to the tr, so the allowed set is every node of that
    // row.
    for (auto& sid : sids) ids_below(*page.by_id("name_" + sid)->parent()->parent(), allowed);
    for (auto& e : page.edit_log()) {
      // An insert edit names its parent rather than its own id; it counts as inside the row if
      // either the parent or the inserted node belongs to it.
      long long id = e.at("op") == "insert" ? e.at("parent").get<long long>() : e.at("id").get<long long>();
      bool inside = std::find(allowed.begin(), allowed.end(), id) != allowed.end() ||
                    (e.at("op") == "insert" && std::find(allowed.begin(), allowed.end(), e.at("id")) != allowed.end());
      EXPECT_TRUE(inside) << e.dump();
    }
  }

  ui::Signal<std::vector<Shared>> list;
  ui::headless::HeadlessPage page;
  std::optional<ui::Renderer> app;
};

TEST_F(NamedTable, AnUnchangedRowIsSkippedWholeAndAChangedOneSendsOnlyItsEdits) {
  ASSERT_EQ(g_row_renders, 5000);
  auto* typed = page.by_id("name_SUB_3");
  // Typing into row 3 without storing it; the row must keep this text because it is never
  // re-rendered below.
  page.input(typed, "not saved");

  page.clear_edit_log();
  // update hands over a copy of the vector and stores what is returned; only index 1 gets a new
  // Entry pointer.
  list.update([](auto v) {
    v[1] = std::make_shared<const Entry>(Entry{"SUB_1", "Ada"});
    return v;
  });
  ui::flush();
  EXPECT_EQ(g_row_renders, 5001);  // only the changed row rendered
  EXPECT_EQ(page.by_id("name_SUB_1")->value(), "Ada");
  EXPECT_EQ(typed->value(), "not saved");  // a skipped row's field is left alone
  ASSERT_EQ(page.edit_log().size(), 1u);    // the changed row's value, nothing else
  EXPECT_EQ(page.edit_log()[0].at("op"), "prop");
  expect_edits_within({"SUB_1"});

  page.clear_edit_log();
  // Same vector of the same pointers at the same positions: every row's props compare equal, so
  // nothing renders, and no props copy was ever made on this or any earlier pass.
  list.set(list.peek());  // the same entries again: nothing renders, nothing is sent
  ui::flush();
  EXPECT_EQ(g_row_renders, 5001);
  EXPECT_TRUE(page.edit_log().empty());
  EXPECT_EQ(g_props_copies, 0);
}

// Erasing index 4990 shifts rows 4991..4999 up one position each, so exactly those 9 render again,
// while their nodes are kept by key.
TEST_F(NamedTable, RemovingAnEarlierRowKeepsTheOthersNodesAndRendersOnlyTheRenumberedRows) {
  long long id_4999 = page.by_id("name_SUB_4999")->id();
  page.clear_edit_log();
  list.update([](auto v) {
    v.erase(v.begin() + 4990);
    return v;
  });
  ui::flush();
  EXPECT_EQ(page.by_id("name_SUB_4990"), nullptr);
  EXPECT_EQ(page.by_id("name_SUB_4999")->id(), id_4999);  // moved up by key, not rebuilt
  // Position 4990 now holds SUB_4991 and shows 4990 + 1.
  EXPECT_EQ(page.by_tag("tr")[4990]->text_content(), "4991");
  EXPECT_EQ(g_row_renders, 5000 + 9);  // the rows after it show new numbers
  // Removing one node leaves the later keyed nodes in order, so none has to be moved with an
  // insert.
  for (auto& e : page.edit_log()) EXPECT_NE(e.at("op"), "insert") << e.dump();
}

// ---- properties, listeners, text --------------------------------------------------

ui::Signal<std::string>* g_name = nullptr;
ui::Signal<int>* g_tick = nullptr;
std::vector<std::string>* g_events = nullptr;

// Reads g_tick only to subscribe, so a tick change re-renders the form with the name unchanged;
// the input listener exists only while the name is not "frozen".
ui::Node form() {
  g_tick->read();
  const std::string& name = g_name->read();
  auto field = ui::el("input").attr("id", "name").prop("value", name);
  if (name != "frozen")
    field = std::move(field).on("input", [](const ui::Event& e) { g_events->push_back("input " + e.value); });
  return ui::el("div").child(std::move(field)).child(ui::el("span").attr("id", "echo").text(name));
}

// Unlike attributes, a property is written on every render: typed text that was never stored is
// overwritten even when the stored name did not change.
TEST(Diff, AFieldValueIsSetAtEveryRenderAndListenersFollowTheRender) {
  ui::Signal<std::string> name("Ada");
  ui::Signal<int> tick(0);
  std::vector<std::string> events;
  g_name = &name;
  g_tick = &tick;
  g_events = &events;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(form));
  auto* field = page.by_id("name");
  EXPECT_EQ(field->value(), "Ada");

  ASSERT_TRUE(page.input(field, "Bob"));  // typed, not stored
  EXPECT_EQ(events, (std::vector<std::string>{"input Bob"}));
  page.clear_edit_log();
  // The stored value stays "Ada", yet the render sends one prop edit that puts it back over the
  // typed "Bob".
  tick.set(1);  // any render of the element puts the stored value back
  ui::flush();
  EXPECT_EQ(field->value(), "Ada");
  ASSERT_EQ(page.edit_log().size(), 1u);
  EXPECT_EQ(page.edit_log()[0].at("op"), "prop");

  page.clear_edit_log();
  // "frozen" changes the field's value, the echo's text and drops the listener: one prop, one
  // set_text and one unlisten edit.
  name.set("frozen");
  ui::flush();
  std::vector<std::string> ops;
  for (auto& e : page.edit_log()) ops.push_back(e.at("op"));
  std::sort(ops.begin(), ops.end());  // siblings are diffed last to first
  EXPECT_EQ(ops, (std::vector<std::string>{"prop", "set_text", "unlisten"}));
  // With the listener gone, input reports that nothing handled the event.
  EXPECT_FALSE(page.input(field, "x"));
}

// ---- keys, fragments and components among siblings ------------------------------------

ui::Signal<std::vector<std::string>>* g_keys = nullptr;
ui::Node keyed_list() {
  std::vector<ui::Node> items;
  for (auto& k : g_keys->read()) items.push_back(ui::el("li").attr("id", k).text(k).key(k));
  return ui::el("ul").children(std::move(items));
}

// a, b, c, d becomes d, b, e, a: a and d keep their page nodes though both moved, c is removed and
// e is created.
TEST(Diff, KeyedChildrenKeepTheirNodesWhenTheyMove) {
  ui::Signal<std::vector<std::string>> keys(std::vector<std::string>{"a", "b", "c", "d"});
  g_keys = &keys;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(keyed_list));
  long long id_a = page.by_id("a")->id();
  long long id_d = page.by_id("d")->id();

  keys.set({"d", "b", "e", "a"});
  ui::flush();
  EXPECT_EQ(page.by_tag("ul")[0]->html(),
            R"(<ul><li id="d">d</li><li id="b">b</li><li id="e">e</li><li id="a">a</li></ul>)");
  EXPECT_EQ(page.by_id("a")->id(), id_a);
  EXPECT_EQ(page.by_id("d")->id(), id_d);
  EXPECT_EQ(page.by_id("c"), nullptr);
}

// Keyed items between children without keys: a header, a footer, and a text that
// stands in for the items while there are none.
ui::Node mixed_list() {
  // Only the items carry keys; head, foot and the "none" text are matched among the unkeyed
  // children by their order.
  const auto& keys = g_keys->read();
  std::vector<ui::Node> items;
  items.push_back(ui::el("li").attr("id", "head").text("head"));
  for (auto& k : keys) items.push_back(ui::el("li").attr("id", k).text(k).key(k));
  if (keys.empty()) items.push_back(ui::el("p").attr("id", "none").text("none"));
  items.push_back(ui::el("li").attr("id", "foot").text("foot"));
  return ui::el("ul").children(std::move(items));
}

TEST(Diff, KeyedChildrenMatchByKeyBesideChildrenWithoutKeys) {
  ui::Signal<std::vector<std::string>> keys(std::vector<std::string>{"a", "b", "c", "d"});
  g_keys = &keys;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(mixed_list));
  struct Step {
    std::vector<std::string> keys;
    std::vector<std::string> kept;  // id attributes whose page nodes must survive the step
  };
  // In the third step the "none" text takes the unkeyed slot that foot held, so foot is rebuilt;
  // in the fourth the keyed items return as new nodes after being removed, and only head keeps its
  // node.
  const Step steps[] = {
      {{"d", "b", "e", "a"}, {"head", "foot", "a", "b", "d"}},
      {{"a", "d"}, {"head", "foot", "a", "d"}},
      {{}, {"head"}},  // the unkeyed text takes the footer's place in order: both are new
      {{"d", "a"}, {"head"}},
  };
  // For each step: ids recorded before, keyed items' markup checked against the keys, head first
  // and foot last, and every listed node still the same one.
  for (const auto& step : steps) {
    std::vector<long long> before;
    for (auto& id : step.kept) before.push_back(page.by_id(id)->id());
    keys.set(step.keys);
    ui::flush();
    std::string items;
    for (auto* c : page.by_tag("ul")[0]->children())
      if (c->attr("id") != "head" && c->attr("id") != "foot") items += c->html();
    std::string inner;
    for (auto& k : step.keys) inner += "<li id=\"" + k + "\">" + k + "</li>";
    if (step.keys.empty()) inner = R"(<p id="none">none</p>)";
    EXPECT_EQ(items, inner);
    auto& kids = page.by_tag("ul")[0]->children();
    EXPECT_EQ(kids.front()->attr("id"), "head");
    EXPECT_EQ(kids.back()->attr("id"), "foot");
    for (std::size_t i = 0; i < step.kept.size(); ++i)
      EXPECT_EQ(page.by_id(step.kept[i])->id(), before[i]) << step.kept[i] << " was rebuilt";
  }
}

ui::Signal<bool>* g_show = nullptr;
// A component whose result is a fragment of two siblings, with no element wrapping them.
ui::Node middle() { return ui::fragment({ui::el("i").text("1"), ui::el("i").text("2")}); }
// The middle slot is either a component or an empty node, and the last child is a fragment whose
// first member is empty.
ui::Node siblings() {
  return ui::el("div")
      .child(ui::el("b").text("first"))
      .child(g_show->read() ? ui::component(middle) : ui::empty())
      .child(ui::fragment({ui::empty(), ui::el("b").text("last")}));
}

TEST(Diff, NodesAppearInPlaceAmongSiblingsAndFragments) {
  ui::Signal<bool> show(false);
  g_show = &show;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(siblings));
  show.set(true);
  ui::flush();
  EXPECT_EQ(page.html(), R"(<div id="main"><div><b>first</b><i>1</i><i>2</i><b>last</b></div></div>)");
  show.set(false);
  ui::flush();
  EXPECT_EQ(page.html(), R"(<div id="main"><div><b>first</b><b>last</b></div></div>)");
}

// The same, when the middle component renders again on its own signal.
ui::Signal<int>* g_middle_mode = nullptr;
// Switches between nothing, a two-node fragment and a bare text node, re-rendering on its own
// signal without its parent.
ui::Node self_switching() {
  switch (g_middle_mode->read()) {
    case 0: return ui::empty();
    case 1: return ui::fragment({ui::el("i").text("1"), ui::el("i").text("2")});
    default: return ui::text("t");
  }
}
ui::Node around_self_switching() {
  return ui::el("div")
      .child(ui::el("b").text("first"))
      .child(ui::component(self_switching))
      .child(ui::component(middle))
      .child(ui::el("b").text("last"));
}

// The second child always renders two i nodes after self_switching's output, so each mode's nodes
// must land between first and that fixed pair.
TEST(Diff, AComponentRenderingOnItsOwnKeepsItsPlaceAmongSiblings) {
  ui::Signal<int> mode(0);
  ui::Signal<bool> show(false);
  g_middle_mode = &mode;
  g_show = &show;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(around_self_switching));
  const char* want[] = {
      R"(<div id="main"><div><b>first</b><i>1</i><i>2</i><b>last</b></div></div>)",
      R"(<div id="main"><div><b>first</b><i>1</i><i>2</i><i>1</i><i>2</i><b>last</b></div></div>)",
      R"(<div id="main"><div><b>first</b>t<i>1</i><i>2</i><b>last</b></div></div>)",
      R"(<div id="main"><div><b>first</b><i>1</i><i>2</i><b>last</b></div></div>)",
  };
  EXPECT_EQ(page.html(), want[0]);
  int modes[] = {1, 2, 0};
  for (int i = 0; i < 3; ++i) {
    mode.set(modes[i]);
    ui::flush();
    EXPECT_EQ(page.html(), want[i + 1]) << "mode " << modes[i];
  }
}

// Raw text goes in unescaped, so the ">" in the rule reaches the page as written.
ui::Node raw_style() { return ui::el("style").raw("a > b { color: red }"); }

TEST(Diff, InlineTextOfStyleAndScriptNodesIsKeptVerbatim) {
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(raw_style));
  EXPECT_EQ(page.html(), R"(<div id="main"><style>a > b { color: red }</style></div>)");
  // The subtree is built detached: the text reaches the style before it is inserted.
  const auto& log = page.edit_log();
  // Four edits, the last one inserting the node created by the first at parent 0 with before null,
  // so the style is placed only after its text is set.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], (ui::Json{{"op", "insert"}, {"parent", 0}, {"id", log[0].at("id")}, {"before", nullptr}}));
}

}  // namespace
