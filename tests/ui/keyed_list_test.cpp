// The keyed list: which rows render after a list write, which page nodes and row
// states survive a new order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/headless/page.hpp"
#include "ui/ui.hpp"

namespace {

struct Item {
  std::string id;
  std::string text;
};
using Shared = std::shared_ptr<const Item>;

std::map<std::string, int> g_renders;  // by key
int g_mounts = 0;

std::string_view item_key(const Shared& item) { return item->id; }

ui::Node item_row(const ui::ListItem<Shared>& row) {
  ++g_renders[row.value->id];
  const int mount = ui::use_hook([] { return ++g_mounts; });
  return ui::el("li")
      .attr("id", row.value->id)
      .attr("data-mount", std::to_string(mount))
      .text(std::to_string(row.index) + ":" + row.value->text);
}

ui::Signal<std::vector<Shared>>* g_list = nullptr;

ui::Node list_view() { return ui::keyed_list(*g_list, item_key, item_row, "ul"); }

Shared item(std::string id, std::string text) { return std::make_shared<const Item>(Item{std::move(id), std::move(text)}); }

class KeyedList : public testing::Test {
 protected:
  void SetUp() override {
    g_renders.clear();
    g_mounts = 0;
    std::vector<Shared> items;
    for (int i = 0; i < 50; ++i) items.push_back(item("k" + std::to_string(i), "t"));
    list.set(std::move(items));
    g_list = &list;
    app = std::make_unique<ui::Renderer>(page, ui::component(list_view));
  }
  // "index:text" of every row, in page order.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (auto* li : page.by_tag("li")) out.push_back(li->attr("id").value_or("") + "=" + li->text_content());
    return out;
  }
  ui::Signal<std::vector<Shared>> list;
  ui::headless::HeadlessPage page;
  std::unique_ptr<ui::Renderer> app;
};

TEST_F(KeyedList, AWriteKeepingTheKeysInPlaceRendersAndEditsOnlyTheChangedRows) {
  ASSERT_EQ(page.by_tag("ul").size(), 1u);
  ASSERT_EQ(page.by_tag("li").size(), 50u);
  auto items = list.peek();
  items[7] = item("k7", "changed");
  items[30] = item("k30", "too");
  list.set(std::move(items));
  const std::size_t before = app->edits_sent();
  ui::flush();
  EXPECT_EQ(app->edits_sent() - before, 2u);  // one text each
  for (const auto& [key, renders] : g_renders) EXPECT_EQ(renders, key == "k7" || key == "k30" ? 2 : 1) << key;
  EXPECT_EQ(page.by_id("k7")->text_content(), "7:changed");
  EXPECT_EQ(page.by_id("k30")->text_content(), "30:too");

  list.set(list.peek());  // the same items: nothing renders, nothing is sent
  const std::size_t after = app->edits_sent();
  ui::flush();
  EXPECT_EQ(app->edits_sent(), after);
  EXPECT_EQ(g_renders["k7"], 2);
}

TEST_F(KeyedList, MovesInsertsAndRemovalsKeepEachKeptRowsNodeAndState) {
  list.set({item("a", "x"), item("b", "y"), item("c", "z")});
  ui::flush();
  ASSERT_EQ(shown(), (std::vector<std::string>{"a=0:x", "b=1:y", "c=2:z"}));
  ui::headless::DomNode* b = page.by_id("b");
  const std::string b_mount = b->attr("data-mount").value();
  const int c_renders = g_renders["c"];

  auto now = list.peek();
  list.set({now[1], item("n", "new"), now[2]});  // "a" goes, "n" comes, "b" and "c" stay
  ui::flush();
  EXPECT_EQ(shown(), (std::vector<std::string>{"b=0:y", "n=1:new", "c=2:z"}));
  EXPECT_EQ(page.by_id("b"), b);  // the same page node
  EXPECT_EQ(b->attr("data-mount").value(), b_mount);
  EXPECT_EQ(g_renders["c"], c_renders);  // same item, same place: not rendered
  EXPECT_EQ(page.by_id("a"), nullptr);

  now = list.peek();
  list.set({now[2], now[0], now[1]});
  ui::flush();
  EXPECT_EQ(shown(), (std::vector<std::string>{"c=0:z", "b=1:y", "n=2:new"}));
  EXPECT_EQ(page.by_id("b"), b);
  EXPECT_EQ(b->attr("data-mount").value(), b_mount);

  list.set({});
  ui::flush();
  EXPECT_TRUE(page.by_tag("li").empty());
  EXPECT_EQ(page.by_tag("ul").size(), 1u);
}

// Items that share a key each have a row of their own, in list order: the n-th
// item of a key keeps the n-th row of that key.
TEST_F(KeyedList, ARepeatedKeyGetsARowOfItsOwnForEveryItem) {
  list.set({item("a", "x"), item("b", "y"), item("a", "z")});
  ui::flush();
  ASSERT_EQ(shown(), (std::vector<std::string>{"a=0:x", "b=1:y", "a=2:z"}));
  const std::string second_mount = page.by_tag("li").at(2)->attr("data-mount").value();

  auto now = list.peek();
  now[2] = item("a", "changed");  // keys in place: only that row
  list.set(now);
  const int renders = g_renders["a"];
  ui::flush();
  EXPECT_EQ(shown(), (std::vector<std::string>{"a=0:x", "b=1:y", "a=2:changed"}));
  EXPECT_EQ(g_renders["a"], renders + 1);

  list.set({now[1], now[0], now[2], item("a", "third")});  // a new layout keeps each occurrence's row
  ui::flush();
  EXPECT_EQ(shown(), (std::vector<std::string>{"b=0:y", "a=1:x", "a=2:changed", "a=3:third"}));
  EXPECT_EQ(page.by_tag("li").at(2)->attr("data-mount").value(), second_mount);

  list.set({item("a", "only")});
  ui::flush();
  EXPECT_EQ(shown(), (std::vector<std::string>{"a=0:only"}));
}

}  // namespace
