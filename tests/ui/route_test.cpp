// The route table: path texts, parsing, rendering, and navigation through the router.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/util/service/client.hpp"
#include "model/data.hpp"
#include "root/route.hpp"
#include "ui/headless/page.hpp"
#include "ui/router.hpp"
#include "ui/ui.hpp"

namespace {

using A = RouteAttempt;

TEST(Route, PathTextsInVariantOrderAndBackAgain) {
  const std::vector<std::string> paths{"/",        "/tab_eula", "/tab_config",       "/tab_edit",
                                       "/tab_new", "/tab_menu", "/tab_select_folder"};
  ASSERT_EQ(Route::all.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Route r(Route::all[i]);
    EXPECT_EQ(r.index(), static_cast<int>(i));
    EXPECT_EQ(r.path(), paths[i]);
    auto parsed = Route::from_str(paths[i]);
    ASSERT_TRUE(parsed) << paths[i];
    EXPECT_EQ(*parsed, r);
  }
}

TEST(Route, ParsesTheTextsThatNameARoute) {
  struct Case {
    const char* text;
    Route::Variant want;
  };
  const Case cases[] = {
      {"/", Route::LoginForm},
      {"/?x=1", Route::LoginForm},
      {"/#top", Route::LoginForm},
      {"/tab_eula/", Route::TabEULA},          // one trailing "/" goes
      {"/tab_new?x=1#top", Route::TabNew},     // query and fragment are ignored
      {"/tab_new#a?b", Route::TabNew},         // "#" is cut first
      {"/tab_new?q=%ZZ%", Route::TabNew},      // a query that does not decode
      {"/tab%5Fnew", Route::TabNew},           // a decoded segment
      {"/tab_menu", Route::AppMenu},           // the menu's word is not its variant's name
      {"/tab_select_folder", Route::TabSelectFolder},
  };
  for (const auto& c : cases) {
    auto parsed = Route::from_str(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, Route(c.want)) << c.text;
  }
}

// The attempts of a failed parse of a one-segment path whose segment names no route.
std::vector<A> all_differ(const std::string& segment, const std::string& login_left_over) {
  std::vector<A> out{{Route::LoginForm, A::LeftOver, login_left_over}};
  for (Route::Variant v : Route::all)
    if (v != Route::LoginForm) out.push_back({v, A::SegmentDiffers, segment});
  return out;
}

TEST(Route, FailsListingEveryRouteTried) {
  struct Case {
    const char* text;
    std::vector<A> attempts;
  };
  std::vector<A> extra = all_differ("tab_new", "tab_new/extra");
  extra[Route::TabNew] = {Route::TabNew, A::LeftOver, "extra"};
  std::vector<A> doubled = all_differ("tab_eula", "tab_eula/");
  doubled[Route::TabEULA] = {Route::TabEULA, A::LeftOver, ""};
  const Case cases[] = {
      {"", {}},                                  // no leading "/": nothing tried
      {"tab_new", {}},
      {"?/tab_new", {}},
      {"/TAB_NEW", all_differ("TAB_NEW", "TAB_NEW")},   // case matters
      {"/tab_new/extra", extra},
      {"/tab_eula//", doubled},                  // only one trailing "/" goes
      {"//", all_differ("", "")},
      {"/tab%ZZnew", all_differ("tab%ZZnew", "tab%ZZnew")},  // not an escape: kept
      {"/%FF", all_differ("%FF", "%FF")},        // not UTF-8 once decoded: taken undecoded
      {"/caf%C3%A9", all_differ("caf\xC3\xA9", "caf\xC3\xA9")},
  };
  for (const auto& c : cases) {
    auto parsed = Route::from_str(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().attempts, c.attempts) << c.text;
    EXPECT_FALSE(parsed.error().message().empty());
  }
}

TEST(Route, TheErrorTextNamesEachRouteAndWhy) {
  auto parsed = Route::from_str("/tab_new/extra");
  ASSERT_FALSE(parsed);
  std::string m = parsed.error().message();
  EXPECT_NE(m.find("LoginForm (left over \"tab_new/extra\")"), std::string::npos) << m;
  EXPECT_NE(m.find("TabEULA (segment \"tab_new\" differs)"), std::string::npos) << m;
  EXPECT_NE(m.find("TabNew (left over \"extra\")"), std::string::npos) << m;
}

TEST(Route, RendersItsScreenAtLevelZeroAndNothingDeeper) {
  for (Route::Variant v : Route::all) {
    ui::Node deeper = Route(v).render(1);
    EXPECT_EQ(deeper.kind(), ui::Node::Kind::Fragment);
    EXPECT_TRUE(deeper.child_nodes().empty());
    EXPECT_EQ(Route(v).render(0).kind(), ui::Node::Kind::Component);
  }
}

// ---- the router on the headless page --------------------------------------------------

struct Visit {
  int mounts = 0;
  std::optional<ui::Signal<int>> local;
  bool task_woke = false;
};
Visit* g_visit = nullptr;

ui::Node screen_with_state() {
  auto local = ui::use_signal([] { return 0; });
  ui::use_hook([] {
    ++g_visit->mounts;
    ui::spawn([]() -> ui::Task<> {
      co_await ui::sleep_for(std::chrono::hours(1));
      g_visit->task_woke = true;
    });
    return 0;
  });
  g_visit->local = local;
  return ui::el("div")
      .child(ui::el("p").attr("id", "local").text(std::to_string(local.read())))
      .child(ui::el("button").attr("id", "go").on("click", [] { ui::navigator().push("/tab_edit"); }))
      .child(ui::link("/tab_menu").attr("id", "menu-link").text("menu"))
      .child(ui::link("https://example.org/pages/term").attr("id", "outside").text("terms"));
}

// A route table of test screens: the router itself is what is under test.
struct TestRoute {
  std::string p;
  static std::optional<TestRoute> from_str(std::string_view text) {
    if (Route::from_str(text)) return TestRoute{std::string(text)};
    return std::nullopt;
  }
  std::string_view path() const { return p; }
  ui::Node render(int) const { return ui::component(screen_with_state); }
};

ui::Node window() { return ui::router<TestRoute>(); }

TEST(Router, APushMountsTheScreenAfreshAndEndsTheOldOne) {
  Visit visit;
  g_visit = &visit;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(window));
  ASSERT_EQ(visit.mounts, 1);
  visit.local->set(5);
  ui::flush();
  EXPECT_EQ(page.by_id("local")->text_content(), "5");

  ASSERT_TRUE(page.click("go"));  // a handler finds the navigator through its scope
  ui::flush();
  EXPECT_EQ(visit.mounts, 2);
  EXPECT_EQ(page.by_id("local")->text_content(), "0");  // fresh local signals

  ASSERT_TRUE(page.click("menu-link"));  // a router link pushes its route
  ui::flush();
  EXPECT_EQ(visit.mounts, 3);
  EXPECT_FALSE(page.click("outside"));  // an outside address has no host listener
  EXPECT_EQ(page.by_id("outside")->attr("href"), "https://example.org/pages/term");
  EXPECT_FALSE(visit.task_woke);
}

std::optional<ui::Navigator>* g_nav = nullptr;
ui::Node capture_navigator() {
  *g_nav = ui::use_hook([] { return ui::navigator(); });
  return ui::empty();
}

// The program's routes, with a peek at the navigator beside each screen.
struct ShownRoute {
  Route r;
  static std::optional<ShownRoute> from_str(std::string_view text) {
    auto parsed = Route::from_str(text);
    if (!parsed) return std::nullopt;
    return ShownRoute{*parsed};
  }
  std::string_view path() const { return r.path(); }
  ui::Node render(int level) const { return ui::fragment({r.render(level), ui::component(capture_navigator)}); }
};

// The root's signals above the router, as the screens find them.
ui::Node shown_window() {
  using namespace model::data;
  ui::use_context_provider([] { return ui::Signal<SigAutoLogin>(); });
  ui::use_context_provider([] { return ui::Signal<SigApiKey>(); });
  ui::use_context_provider([] { return ui::Signal<SigApiKeyValue>(); });
  ui::use_context_provider([] { return ui::Signal<SigFromMainUI>(); });
  ui::use_context_provider([] { return ui::Signal<SigFileOpen>(); });
  ui::use_context_provider([] { return ui::Signal<SigCredits>(); });
  return ui::router<ShownRoute>();
}

TEST(Router, ShowsTheScreenOfEveryRouteAndKeepsTheHistory) {
  // The screens' requests go to a closed loopback port, never to the network.
  lib::util::service_test::set_base_url("https://127.0.0.1:9");
  std::optional<ui::Navigator> nav;
  g_nav = &nav;
  ui::headless::HeadlessPage page;
  ui::Renderer app(page, ui::component(shown_window));
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->current(), "/");
  EXPECT_NE(page.by_text("LOGIN"), nullptr);
  // A text each screen shows.
  const char* landmarks[] = {"LOGIN", "END-USER LICENSE AGREEMENT (EULA)", "Application Configuration",
                             "Project Files", "Project Reference", "Latest Updates", "Choose Folder"};
  std::vector<std::string> want{"/"};
  for (Route::Variant v : Route::all) {
    nav->push(Route(v));
    ui::flush();
    want.emplace_back(Route(v).path());
    EXPECT_NE(page.by_text(landmarks[Route(v).index()]), nullptr) << Route(v).path();
    for (Route::Variant other : Route::all) {
      if (other == v) continue;
      EXPECT_EQ(page.by_text(landmarks[other]), nullptr) << Route(v).path() << " shows " << landmarks[other];
    }
  }
  EXPECT_EQ(nav->history(), want);
}

}  // namespace
