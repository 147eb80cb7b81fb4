/*
 * Builds the menu screen: a fixed toolbar with Logout and the credits badges, four tiles from a
 * constant table, and a list of news links. AppMenu starts load_news once per visit, and the task
 * writes the fetched list into a signal that the screen reads. The list is therefore drawn empty
 * first and drawn again when the reply arrives. Tile buttons go through press, which pushes a
 * route for three labels and shows a notice for any other. Each mount also writes true into the
 * shared SigFromMainUI context.
 */
#include "view/menu.hpp"

#include <utility>
#include <vector>

#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "model/data.hpp"
#include "platform/console.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/common.hpp"
#include "view/credits.hpp"
#include "view/toolbar.hpp"

namespace view::menu {

using namespace model::data;
using NewsList = std::vector<lib::util::NewsItem>;

// The uri is edited in a copy, so "a_b" yields service_page("/pages/a/b"), and a uri without "_"
// passes through unchanged.
std::string news_page_url(std::string_view uri) {
  std::string path(uri);
  for (char& c : path) {
    if (c == '_') c = '/';
  }
  return service_page("/pages/" + path);
}

namespace {

// Once per visit; dropped with the screen at its wait, so a late reply prints nothing.
ui::Task<> load_news(std::string api_key, ui::Signal<NewsList> news) {
  auto call = lib::util::fetch_news(std::move(api_key));
  auto reply = co_await std::move(call);
  // A failed call (no reply) and a refused reply (nonzero code) both only log, so the news signal
  // keeps its empty start value.
  if (!reply) {
    platform::console::err_line("fetch_news error: " + lib::util::debug_form(reply.error()));
    co_return;
  }
  if (reply->code != 0) {
    platform::console::out_line("Failed to fetch news: code=" + std::to_string(reply->code));
    co_return;
  }
  platform::console::out_line("News fetched");
  // Setting the signal redraws AppMenu, which builds one list item per news entry.
  news.set(std::move(reply->result));
}

// One menu tile: light adds "bg-light" to the image box, and label is both the button text and the
// key that press matches on.
struct Tile {
  const char* image;
  const char* box_style;
  bool light;
  const char* label;
  const char* button_class;
  const char* title;
};

// Tiles are drawn in this order; "SCRIPTS" has no route in press, so its button shows the support
// notice instead.
constexpr Tile kTiles[] = {
    {"config.gif", "height: 90px; font-size: 4rem; color: #6c757d;", true, "CONFIGURE", "btn btn-dark",
     "Application configuration"},
    {"add.gif", "height: 90px; font-size: 4rem; color: rgb(56, 156, 10); background: rgb(208, 244, 218);", false,
     "CREATE", "btn btn-success", "Create new project"},
    {"edit.gif", "height: 90px; font-size: 4rem; color: rgb(239, 203, 0); background: rgb(255, 242, 129);", false,
     "VIEW", "btn btn-success", "View existing projects"},
    {"script.gif", "height: 90px; font-size: 4rem; color: rgb(71, 71, 68); background: rgb(89, 89, 86);", false,
     "SCRIPTS", "btn btn-success", "Advance automation"},
};

// Labels are matched exactly, and each matched one returns right after its push, so only unmatched
// labels reach the notice.
void press(std::string_view label) {
  if (label == "CONFIGURE") return ui::navigator().push(Route(Route::TabConfig));
  if (label == "CREATE") return ui::navigator().push(Route(Route::TabNew));
  if (label == "VIEW") return ui::navigator().push(Route(Route::TabEdit));
  lib::util::notify("info", "Contact our support to open this access");
}

ui::Node tile(const Tile& t) {
  // For example, the CONFIGURE tile (light) gets "... mb-1 bg-light", and the other three get the
  // base classes only.
  const std::string box_class =
      std::string("d-flex justify-content-center align-items-center mb-1") + (t.light ? " bg-light" : "");
  // The click handler captures the label pointer, which points into kTiles' string literals and so
  // stays valid for the whole run.
  return ui::el("div")
      .attr("class", "card shadow-sm")
      .attr("style", "width: 10rem;")
      .child(ui::el("div")
                 .attr("class", "card-body")
                 .child(ui::el("div")
                            .attr("class", box_class)
                            .attr("style", t.box_style)
                            .child(ui::el("img").attr("src", asset(t.image)).attr("style", "width: 100px; height: auto;")))
                 .child(ui::el("div")
                            .attr("class", "d-flex justify-content-center")
                            .child(ui::el("button")
                                       .attr("class", t.button_class)
                                       .attr("title", t.title)
                                       .on("click", [label = t.label] { press(label); })
                                       .text(t.label))));
}

ui::Node news_item(const lib::util::NewsItem& item) {
  return ui::el("li")
      .attr("class", "list-group-item")
      .child(ui::el("a")
                 .attr("class", "news_link")
                 .attr("style", "font-size: 0.9rem")
                 .attr("href", news_page_url(item.uri))
                 .attr("target", "_blank")
                 .child(ui::el("img").attr("src", asset("blog.gif")).attr("title", "News update").attr("style", "width: 32px;"))
                 .text(item.title));
}

}  // namespace

ui::Node MenuToolbar() {
  // Reading the credits signal in this render ties the toolbar's redraws to writes of SigCredits.
  auto credits = ui::use_context<ui::Signal<SigCredits>>();
  namespace tb = view::toolbar;
  return tb::bar(
      {
          tb::group({tb::button({.title = "Logout", .aria = "Logout", .icon = "fa-solid fa-lock", .label = "Logout"})
                         .on("click", [] { ui::spawn(lib::util::eval_and_handle(" askLogout(); ")); })}),
          ui::el("b").child(credits_badges(credits.read().value, {.value_class = "badge bg-light",
                                                                  .value_style = "cursor: pointer; color: #4CAF50; font-size: 0.8rem"})),
      },
      "d-flex align-items-center justify-content-between",
      "background: #1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%; padding-right: 0.5rem;");
}

ui::Node AppMenu() {
  set_body_class("bg-blue");
  const std::string api_key = config_text(&AppConfig::api_key);
  auto news = ui::use_signal([] { return NewsList{}; });
  // use_once spawns the fetch only on the first render, and the task takes its own copies of the
  // key and the signal as parameters.
  ui::use_once([&] { ui::spawn(load_news(api_key, news)); });
  auto from_main_ui = ui::use_context<ui::Signal<SigFromMainUI>>();
  ui::use_mount([from_main_ui] { from_main_ui.set({true}); });

  std::vector<ui::Node> tiles;
  for (const Tile& t : kTiles) tiles.push_back(tile(t));
  std::vector<ui::Node> items;
  // news.read() subscribes this render, so the list is rebuilt when load_news sets the signal.
  for (const auto& item : news.read()) items.push_back(news_item(item));

  // The content's 70px top margin keeps it below the toolbar, whose style fixes it to the top.
  return ui::fragment({
      falling_lines(),
      ui::component(MenuToolbar),
      ui::el("div")
          .attr("class", "p-0")
          .attr("style", "min-height: 100vh; overflow: hidden; margin-top: 70px !important;")
          .child(ui::el("div")
                     .attr("class", "container mt-3 mb-0 d-flex flex-wrap gap-3 justify-content-start")
                     .children(std::move(tiles)))
          .child(ui::el("div")
                     .attr("class", "ps-4 pe-4 mt-0 pt-3 border-top")
                     .child(ui::el("h6")
                                .attr("class", "mb-3")
                                .child(ui::el("img").attr("src", asset("alert.gif")).attr("class", "me-2").attr("style", "width: 24px;"))
                                .text("Latest Updates"))
                     .child(ui::el("ul").attr("class", "list-group").children(std::move(items)))),
  });
}

}  // namespace view::menu
