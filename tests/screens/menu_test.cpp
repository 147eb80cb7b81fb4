// The menu screen: tiles, news once per visit, the credits badge, Logout, and the
// credits text.
#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/service/client.hpp"
#include "screens/screen_fixture.hpp"
#include "view/credits.hpp"
#include "view/menu.hpp"

namespace screen_test {
namespace {

// Expectations follow the stored float, not the literal. The float nearest 16777217 is 16777216.
// The literal 123456789 is stored as 123456792, whose shortest round-trip digits 12345679 are
// padded with zeros to 123,456,790. Likewise 2147483647 rounds to 2147483648 and prints as
// 2,147,483,600.
TEST(CreditsText, ShortestDigitsPositionalWithThousandsSeparators) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},
      {950.0f, "950"},
      {999.0f, "999"},
      {1000.0f, "1,000"},
      {1234.0f, "1,234"},
      {1234567.0f, "1,234,567"},
      {1234.5f, "1,234.5"},
      {-1234.0f, "-1,234"},
      {-3.0f, "-3"},
      {-999.0f, "-999"},
      {0.1f, "0.1"},
      {0.000123f, "0.000123"},
      {1234567.5f, "1,234,567.5"},
      {16777216.0f, "16,777,216"},
      {static_cast<float>(16777217), "16,777,216"},
      {123456789.0f, "123,456,790"},
      {2147483648.0f, "2,147,483,600"},
      {static_cast<float>(2147483647), "2,147,483,600"},
      {-2147483648.0f, "-2,147,483,600"},
  };
  // The expected string doubles as the failure message, so a failing case names itself.
  for (const auto& [value, want] : cases) EXPECT_EQ(view::credits_text(value), want) << want;
}

// Each underscore becomes one slash, so a doubled underscore gives an empty path segment, and an
// empty id leaves only the pages base.
TEST(NewsPage, UnderscoresBecomeSlashesAndNothingElseChanges) {
  const std::string base = lib::util::service_base_url() + "/pages/";
  EXPECT_EQ(view::menu::news_page_url("2025_10_release"), base + "2025/10/release");
  EXPECT_EQ(view::menu::news_page_url("plain"), base + "plain");
  EXPECT_EQ(view::menu::news_page_url("a__b"), base + "a//b");
  EXPECT_EQ(view::menu::news_page_url(""), base);
}

class Menu : public ScreenTest {
 protected:
  void serve_news(const std::string& body, int status = 200) { stand_in().set_reply("/api/notes", {status, body}); }
  // News entries are found by their class rather than their text, so titles that look like markup
  // can still be compared.
  std::vector<ui::headless::DomNode*> news_links() {
    return page_.find_all([](const ui::headless::DomNode& n) { return n.attr("class") == "news_link"; });
  }
};

TEST_F(Menu, ShowsTilesToolbarAndTheNewsOfTheServiceAsText) {
  // The first title holds markup-like text and an ampersand, to show that titles become text
  // nodes; the second title is plain.
  serve_news(R"({"code":0,"result":[{"uri":"2025_10_release","title":"<img src=x onerror=alert(1)> & more"},)"
             R"({"uri":"plain","title":"Holiday hours"}]})");
  mount("/tab_menu", signed_in());
  EXPECT_TRUE(evaluated("document.body.className = 'bg-blue';"));
  EXPECT_TRUE(g.signals->from_main_ui.peek().value) << "set after the first render";
  for (const char* title : {"Application configuration", "Create new project", "View existing projects",
                            "Advance automation"}) {
    EXPECT_EQ(page_.find_all([&](const auto& n) { return n.tag() == "button" && n.attr("title") == title; }).size(), 1u)
        << title;
  }
  EXPECT_TRUE(shows("Latest Updates"));
  // The news arrives after the first render, so the test waits for both links instead of reading
  // them at once.
  ASSERT_TRUE(wait([&] { return news_links().size() == 2; }));
  auto links = news_links();
  EXPECT_EQ(links[0]->text_content(), "<img src=x onerror=alert(1)> & more") << "a text node, not markup";
  // The page has img elements of its own. None of them may carry the src taken from the title,
  // which would mean the title had been parsed as markup.
  EXPECT_TRUE(page_.by_tag("img").size() > 0);
  for (auto* img : page_.by_tag("img")) EXPECT_NE(img->attr("src"), "x");
  EXPECT_EQ(links[0]->attr("href"), lib::util::service_base_url() + "/pages/2025/10/release");
  EXPECT_EQ(links[0]->attr("target"), "_blank");
  EXPECT_EQ(links[1]->text_content(), "Holiday hours");
  take_out();
  // The trace line and "News fetched" are printed back to back with no newline between them, and
  // the next expectation relies on that.
  EXPECT_NE(out_all_.find("fetch_news 0 items=[NewsItem { uri: \"2025_10_release\", title: "), std::string::npos) << out_all_;
  EXPECT_NE(out_all_.find("\"Holiday hours\" }]News fetched\n"), std::string::npos) << out_all_;
  // One mount makes exactly one news request, and it carries the stored key in x-api-key.
  EXPECT_EQ(stand_in().received("/api/notes").size(), 1u);
  EXPECT_EQ(stand_in().received("/api/notes")[0].header("x-api-key"), std::string(standin::kValidKey));
}

TEST_F(Menu, AFailedOrRefusedNewsRequestLeavesTheListEmptyWithAConsoleLine) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string line;
    bool on_err;
  };
  // A refused reply (a non-zero code) prints its line to standard output. An error status, or a
  // body without result, prints to standard error instead; on_err picks which stream to wait on.
  const Case cases[] = {
      {"refused", R"({"code":3,"result":[]})", 200, "fetch_news 3 items=[]Failed to fetch news: code=3\n", false},
      {"status", R"({"code":0,"result":[]})", 500, "fetch_news error: ", true},
      {"undecodable", R"({"code":0})", 200, "fetch_news error: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve_news(c.body, c.status);
    mount("/tab_menu");
    ASSERT_TRUE(c.on_err ? wait_err(c.line) : wait_out(c.line)) << out_all_ << err_all_;
    EXPECT_TRUE(news_links().empty());
    EXPECT_TRUE(shows("Latest Updates"));
    // None of these failures raises a user notice: the list stays empty and the heading stays.
    EXPECT_FALSE(noticed()) << "no notice";
    unmount();
  }
}

TEST_F(Menu, EveryVisitFetchesTheNewsAgainAndLeavingEarlyPrintsNothing) {
  mount("/tab_menu", signed_in());
  ASSERT_TRUE(wait_out("News fetched"));
  // Leaving for the config screen and coming back remounts the menu, which sends a second news
  // request.
  g.nav->push("/tab_config");
  ui::flush();
  g.nav->push("/tab_menu");
  ui::flush();
  ASSERT_TRUE(wait([&] { return stand_in().count("/api/notes") == 2; }));
  ASSERT_TRUE(wait([&] { return news_links().size() == 2; }));

  stand_in().fail("/api/notes", standin::Fault::stall);
  g.nav->push("/tab_menu");
  ui::flush();
  ASSERT_TRUE(wait([&] { return stand_in().count("/api/notes") == 3; }));
  take_out();
  // The output length is taken before leaving, so only output printed afterwards is searched.
  const std::size_t before = out_all_.size();
  g.nav->push("/tab_edit");
  ui::flush();
  // The stalled reply is released only after leaving. The 200 ms give any leftover task time to
  // print, and no fetch_news line may appear on either stream.
  stand_in().release_stalled();
  ui::run_for(std::chrono::milliseconds(200));
  take_out();
  take_err();
  EXPECT_EQ(out_all_.substr(before).find("fetch_news"), std::string::npos) << out_all_.substr(before);
  EXPECT_EQ(err_all_.find("fetch_news"), std::string::npos) << err_all_;
}

TEST_F(Menu, TilesLeadToTheirScreensAndScriptsOnlyShowsANotice) {
  const std::pair<const char*, const char*> cases[] = {
      {"CONFIGURE", "/tab_config"}, {"CREATE", "/tab_new"}, {"VIEW", "/tab_edit"}, {"SCRIPTS", "/tab_menu"}};
  for (const auto& [label, target] : cases) {
    SCOPED_TRACE(label);
    mount("/tab_menu");
    // If the label is missing, need_text records a failure and returns a placeholder node.
    ASSERT_TRUE(page_.click(&need_text(label)));
    ui::flush();
    EXPECT_EQ(path(), target);
    // Only the SCRIPTS tile evaluates the support notice; the other tiles navigate without it.
    EXPECT_EQ(evaluated("notify('info','top','right', \"Contact our support to open this access\");"),
              std::string_view(label) == "SCRIPTS");
    unmount();
    page_.evaluations().clear();
  }
}

TEST_F(Menu, TheCreditsBadgeFollowsThePoller) {
  mount("/tab_menu");
  // The badge is found by its title text, and it shows 0 until a credits value is set.
  auto badge = page_.find_all([](const auto& n) { return n.attr("title") == "Your current credits. Not a realtime data."; });
  ASSERT_EQ(badge.size(), 1u);
  EXPECT_EQ(badge[0]->text_content(), "0");
  EXPECT_EQ(badge[0]->attr("class"), "badge bg-light");
  // Setting the credits signal re-renders the badge through credits_text, which gives the grouped
  // form.
  g.signals->credits.set({1234567.0f});
  ui::flush();
  EXPECT_EQ(badge[0]->text_content(), "1,234,567");
}

TEST_F(Menu, LogoutAsksEveryPressAndAConfirmationSignsOut) {
  mount("/tab_menu", signed_in());
  ASSERT_TRUE(page_.click(&need_text("Logout")));
  // Each press opens its own confirmation, so two presses leave two askLogout evaluations.
  ASSERT_TRUE(page_.click(&need_text("Logout")));
  std::vector<ui::headless::Evaluation*> asks;
  for (auto& e : page_.evaluations())
    if (e.script() == std::string(lib::util::BRIDGE_SCRIPT) + " askLogout(); ") asks.push_back(&e);
  ASSERT_EQ(asks.size(), 2u);
  asks[0]->release();  // the first dialog cancelled: nothing happens
  ui::run_for(std::chrono::milliseconds(20));
  EXPECT_EQ(path(), "/tab_menu");
  // Answering the second dialog with do_logout clears the key from both the stored config and the
  // signal, then routes to the login screen at "/".
  ASSERT_TRUE(asks[1]->send(ui::Json(R"({"method_name":"do_logout","payload":{}})")));
  ASSERT_TRUE(wait([&] { return path() == "/"; }));
  EXPECT_EQ(APP_CONFIG.get()->read()->api_key, "");
  EXPECT_EQ(g.signals->api_key_value.peek().value, "");
  EXPECT_TRUE(shows("LOGIN"));
  // The login screen shows in its idle state, not its signing-in state.
  EXPECT_FALSE(shows("Logging in, please wait..."));
}

}  // namespace
}  // namespace screen_test
