// The program's screens in the real web view with the real page head: the
// effective styles of the program's stylesheet, and texts of the service and of
// the disk that reach the page as text, never as markup or script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cells.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "platform/http/client.hpp"
#include "root/app.hpp"
#include "support/cells_env.hpp"
#include "support/files.hpp"
#include "support/standin/client_env.hpp"
#include "support/standin/standin.hpp"
#include "support/web_page.hpp"
#include "ui/render.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace model::data;
using test_support::WebPage;
using ui::Json;

// Serialises the text as a JSON string, which is also a valid JavaScript string literal. A
// selector holding quotes, such as button[title="Back"], can then be pasted into script source
// without ending the literal.
std::string js(std::string_view text) { return Json(std::string(text)).dump(); }

using support::read_all;

using test_support::stand_in;

// Markup and script in every form a text could carry them.
constexpr const char* kHostile[] = {
    "<img src=x onerror=\"window.__pwned=1\">",
    "<script>window.__pwned=2</script>",
    "</script><b>bold</b>\"'`${window.__pwned=3}\\ \x01\x07 end",
};

class PageScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX, so every test's folder is new and tests don't share stored
    // files.
    char tmpl[] = "/tmp/brisklet-page-screens-XXXXXX";
    dir_ = mkdtemp(tmpl);
    test_support::put_data(AppProps{dir_});
    test_support::blank_filled_cells();
    test_support::put_project(ProjectFile{});
    test_support::point_client_at_stand_in();
  }
  void TearDown() override {
    // The renderer was built on page_'s view, and the current page points at that view. Both are
    // let go before the page itself is destroyed.
    renderer_.reset();
    ui::set_current_page(nullptr);
    page_.reset();
    fs::remove_all(dir_);
  }

  // Starts the root component in a window with the stored configuration.
  void start(const AppConfig& config) {
    // The configuration is stored before the view and renderer exist, so the root component finds
    // it already in place when it first renders.
    lib::util::save_config_encrypted(dir_, config);
    platform::gui::WebViewOptions trusting;
    trusting.test_certificate_pem = read_all(standin::Server::ca_file());
    trusting.test_certificate_host = "127.0.0.1";
    page_.emplace(trusting);
    ui::set_current_page(&page_->view());
    renderer_.emplace(page_->view(), ui::component(app));
    // An ASSERT in a helper returns only from start. The calling test keeps running unless it
    // checks for the failure.
    ASSERT_TRUE(until("typeof window.notify_close === 'function'")) << "the page head's libraries";
  }

  // Leaving out the key leaves the app signed out on the black login screen. With the key it
  // starts on the blue menu.
  AppConfig account(bool with_key) const {
    AppConfig c;
    c.project_folder = dir_.string();
    c.user_email = standin::kValidEmail;
    if (with_key) c.api_key = standin::kValidKey;
    return c;
  }

  // The expression's result comes back as Json. A string such as "rgb(0, 0, 0)" compares directly
  // with a C++ literal.
  Json value(const std::string& expression) { return page_->value_of("brisklet.send(" + expression + ");"); }

  // Waits (page and host running) until the expression holds in the page.
  bool until(const std::string& condition) {
    // The page polls up to 400 times, 25 ms apart, which is about 10 s, and then sends the
    // condition as a boolean. The 15 s host limit outlasts that loop. Comparing with true counts a
    // timeout or a non-boolean reply as false.
    return page_->value_of("for (let i = 0; i < 400 && !(" + condition +
                               "); i++) await new Promise((ok) => setTimeout(ok, 25));"
                               "brisklet.send(!!(" + condition + "));",
                           15s) == true;
  }

  void click(const std::string& selector) {
    // Waiting first means an element that never renders fails with its selector named, instead of
    // throwing inside the page.
    ASSERT_TRUE(until("document.querySelector(" + js(selector) + ")")) << selector;
    page_->value_of("document.querySelector(" + js(selector) + ").click(); brisklet.send(true);");
  }
  void click_text(const std::string& tag, const std::string& text) {
    // Text must match exactly after trimming, so "Back" does not match a longer label. The first
    // match in document order is clicked.
    const std::string find = "[...document.querySelectorAll(" + js(tag) + ")].find((e) => e.textContent.trim() === " +
                             js(text) + ")";
    ASSERT_TRUE(until(find)) << text;
    page_->value_of(find + ".click(); brisklet.send(true);");
  }

  Json style(const std::string& selector, const std::string& property, const std::string& pseudo = "null") {
    // pseudo is pasted in as raw JavaScript. The default is the literal null, and a pseudo-element
    // is passed already quoted, as in "'::after'".
    return value("getComputedStyle(document.querySelector(" + js(selector) + "), " + pseudo + ")[" + js(property) +
                 "]");
  }

  // Nothing a hostile text carried ran or became an element.
  void expect_nothing_ran() {
    // Each of the three hostile texts sets __pwned if it runs. The first would leave an img with
    // src x, and the third a b element reading bold.
    EXPECT_EQ(value("typeof window.__pwned"), "undefined");
    EXPECT_EQ(value("document.querySelectorAll('img[src=\"x\"]').length"), 0);
    EXPECT_EQ(value("[...document.scripts].some((s) => s.text.includes('__pwned'))"), false);
    EXPECT_EQ(value("[...document.querySelectorAll('b')].filter((b) => b.textContent === 'bold').length"), 0);
  }

  fs::path dir_;
  // Optional so the page can be built late in start and dropped in the middle of a test, as the
  // one-time-code loop does for each hostile text.
  std::optional<WebPage> page_;
  std::optional<ui::Renderer> renderer_;
};

TEST_F(PageScreens, LoginAndLicenceStyles) {
  start(account(false));
  // Without a stored key the body keeps the login's black class.
  ASSERT_TRUE(until("document.body.className === 'bg-black'"));
  EXPECT_EQ(style("body", "backgroundColor"), "rgb(0, 0, 0)");
  EXPECT_EQ(style("body", "color"), "rgb(255, 255, 255)");
  EXPECT_EQ(style("h1", "fontSize"), "56px") << "the login heading is 3.5rem";
  EXPECT_EQ(style("b.h6-section", "color"), "rgb(255, 87, 34)");
  EXPECT_EQ(style("h2 em", "fontStyle"), "normal");
  EXPECT_EQ(style(".line-dec", "width"), "150px");
  EXPECT_EQ(value("document.querySelectorAll('.lines > .line').length"), 3);
  EXPECT_EQ(style(".line", "position"), "absolute");
  // Reads the ::after pseudo-element of each .line, which carries the drop animation.
  EXPECT_EQ(style(".line", "animationName", "'::after'"), "drop");
  EXPECT_EQ(style(".line:nth-child(3)", "animationDelay", "'::after'"), "2.5s");
  // 12.8px is 0.8 × the 16px root size.
  EXPECT_EQ(style(".footer", "fontSize"), "12.8px");

  click_text("a", "EULA");
  ASSERT_TRUE(until("document.querySelector('h1') && document.querySelector('h1').textContent.startsWith('END-USER')"));
  EXPECT_EQ(style("h1", "fontSize"), "24px") << "a plain h1 is 1.5rem, not 40px";
  EXPECT_EQ(style("h1", "fontWeight"), "700");
  // 20.8px is 1.3 × 16. It is compared within 0.01 because a computed size may carry rounding.
  EXPECT_NEAR(value("parseFloat(getComputedStyle(document.querySelector('h2')).fontSize)").get<double>(), 20.8, 0.01);
  EXPECT_EQ(style("h3", "fontWeight"), "700");
  EXPECT_EQ(style("h4", "fontSize"), "16px");
  EXPECT_EQ(style("#toolbar > .toolbar", "position"), "static") << "the licence's toolbar scrolls with the text";
  EXPECT_EQ(style("#toolbar > .toolbar", "paddingTop"), "4.8px");
  EXPECT_EQ(style("body", "backgroundColor"), "rgb(0, 0, 0)") << "the licence keeps the login's class";
}

TEST_F(PageScreens, TheMenuTurnsTheBodyBlueAndLogoutBlackAgain) {
  start(account(true));
  // With the stored key the app signs in by itself and the menu sets bg-blue.
  ASSERT_TRUE(until("document.body.className === 'bg-blue'")) << "signed in with the stored key";
  // A gradient shows up inside the backgroundImage string, so the test looks for a substring
  // instead of comparing the whole value.
  EXPECT_NE(style("body", "backgroundImage").get<std::string>().find("linear-gradient"), std::string::npos);
  EXPECT_EQ(style("#toolbar > .toolbar", "position"), "fixed");
  EXPECT_EQ(style("a.news_link", "color"), "rgb(0, 0, 0)");

  click_text("button", "CONFIGURE");
  ASSERT_TRUE(until("document.getElementById('project_folder')"));
  EXPECT_NE(style("body", "backgroundImage").get<std::string>().find("linear-gradient"), std::string::npos)
      << "screens reached from the menu keep the gradient";
  EXPECT_EQ(style("#toolbar > .toolbar", "position"), "fixed");
  EXPECT_EQ(style("h1", "fontSize"), "24px");
  EXPECT_EQ(style("p.muted", "fontSize"), "12.8px");
  EXPECT_EQ(style("p.muted", "color"), "rgb(255, 193, 7)");
  click_text("button", "Back");
  click_text("button", "VIEW");
  ASSERT_TRUE(until("[...document.querySelectorAll('h1')].some((h) => h.textContent === 'Project Files')"));
  EXPECT_EQ(style("#toolbar > .toolbar", "position"), "fixed");
  EXPECT_NE(style("body", "backgroundImage").get<std::string>().find("linear-gradient"), std::string::npos);

  // Dialogs: at least 35vw wide; a long text scrolls inside past 60vh.
  lib::util::alert(std::string(3000, 'x') + std::string(200, ' ') + "<br>" + [] {
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line<br>";
    return lines;
  }());
  ASSERT_TRUE(until("Swal.isVisible()"));
  // The 0.5 px allows for fractional layout sizes.
  EXPECT_EQ(value("Swal.getPopup().getBoundingClientRect().width >= 0.35 * window.innerWidth - 0.5"), true);
  // The rule itself, since the library's own width is wider than 35vw in this window.
  EXPECT_NEAR(value("parseFloat(getComputedStyle(Swal.getPopup()).minWidth) / window.innerWidth").get<double>(), 0.35,
              0.001);
  // The content box is capped at 60% of the window height. A scrollHeight larger than clientHeight
  // proves the rest overflows and scrolls.
  EXPECT_EQ(value("Swal.getHtmlContainer().clientHeight <= 0.6 * window.innerHeight + 0.5"), true);
  EXPECT_EQ(value("Swal.getHtmlContainer().scrollHeight > Swal.getHtmlContainer().clientHeight"), true);
  EXPECT_EQ(value("['auto', 'scroll'].includes(getComputedStyle(Swal.getHtmlContainer()).overflowY)"), true);
  EXPECT_EQ(value("getComputedStyle(Swal.getTitle()).textTransform"), "uppercase");
  EXPECT_EQ(value("getComputedStyle(Swal.getConfirmButton()).borderTopLeftRadius"), "0px");
  click(".swal2-confirm");
  ASSERT_TRUE(until("!Swal.isVisible()"));

  click_text("button", "Back");
  // Logout asks for confirmation in a dialog, and confirming it signs out.
  click_text("button", "Logout");
  ASSERT_TRUE(until("Swal.isVisible()"));
  EXPECT_EQ(value("Swal.getPopup().getBoundingClientRect().width >= 0.35 * window.innerWidth - 0.5"), true);
  click(".swal2-confirm");
  ASSERT_TRUE(until("document.body.className === 'bg-black'")) << "logged out";
  EXPECT_EQ(style("body", "backgroundImage"), "none");
  EXPECT_EQ(style("body", "backgroundColor"), "rgb(0, 0, 0)");
  EXPECT_EQ(value("[...document.querySelectorAll('h3')].some((h) => h.textContent.startsWith('Logging in'))"), false);
  // Signing out clears the stored API key in the configuration.
  EXPECT_EQ(APP_CONFIG.get()->read()->api_key, "");
}

// The submissions table's cells: the library's inset shadow is gone (this web view
// never paints it on collapsed-border cells, and a change of it relays the whole
// table out), while a row's own state still colours its cells.
TEST_F(PageScreens, TableCellsHaveNoShadowAndARowsStateStillColoursThem) {
  start(account(true));
  ASSERT_TRUE(until("document.body.className === 'bg-blue'"));
  // The probe table is added straight to the body, outside the app's rendering. Only the
  // stylesheet's rules for these classes decide its cells' styles.
  value("(() => { const t = document.createElement('table'); t.className = 'table table-striped table-hover';"
        " t.id = 'probe'; t.innerHTML = '<thead><tr><th>#</th></tr></thead><tbody><tr><td>1</td></tr>"
        "<tr class=\"table-danger\"><td>2</td></tr></tbody>'; document.body.appendChild(t); return 1; })()");
  EXPECT_EQ(style("#probe thead th", "boxShadow"), "none");
  EXPECT_EQ(style("#probe tbody tr:nth-child(1) > td", "boxShadow"), "none") << "a striped row";
  EXPECT_EQ(style("#probe tr.table-danger > td", "boxShadow"), "none");
  // The danger row's colour still reaches its cells even though the shadow is gone.
  EXPECT_EQ(style("#probe tr.table-danger > td", "backgroundColor"), "rgb(248, 215, 218)");
}

// A class list that never answers keeps the marking screen's loading overlay up;
// a pointer on Back still reaches Back, and a dialog shows above the overlay.
TEST_F(PageScreens, TheMarkingScreensLoadingOverlayLeavesBackAndDialogsWithinReach) {
  // A stalled /api/class never answers, so the class list stays loading.
  stand_in().fail("/api/class", standin::Fault::stall);
  struct Answering {
    ~Answering() {
      stand_in().clear("/api/class");
      stand_in().release_stalled();
    }
  } afterwards;
  start(account(true));
  ASSERT_TRUE(until("document.body.className === 'bg-blue'"));
  click_text("button", "CREATE");
  ASSERT_TRUE(until("[...document.querySelectorAll('h3')].some((h) => h.textContent.startsWith('Fetching classes'))"));
  // What a pointer in the middle of an element hits.
  const auto hit = [](const std::string& element) {
    // elementFromPoint returns the topmost element at the centre. If the overlay covered the
    // target, the overlay would come back instead.
    return "((e) => { const r = e.getBoundingClientRect(); return document.elementFromPoint(r.x + r.width / 2, "
           "r.y + r.height / 2); })(" + element + ")";
  };
  const std::string back = "document.querySelector('button[title=\"Back\"]')";
  // closest is needed because the point may land on an icon inside the button and not on the
  // button itself.
  EXPECT_EQ(value(hit(back) + ".closest('button') === " + back), true);

  lib::util::alert("Over the overlay");
  ASSERT_TRUE(until("Swal.isVisible()"));
  // The dialog's confirm button is on top at its own centre, so the overlay does not sit above the
  // dialog.
  EXPECT_EQ(value(hit("Swal.getConfirmButton()") + " === Swal.getConfirmButton()"), true);
  click(".swal2-confirm");
  ASSERT_TRUE(until("!Swal.isVisible()"));

  // Clicks whatever a pointer would hit, not the button itself. The comma expression hands back
  // true for value.
  value("(" + hit(back) + ".click(), true)");
  EXPECT_TRUE(until("[...document.querySelectorAll('button')].some((b) => b.textContent.includes('CREATE'))"))
      << "back on the menu";
}

TEST_F(PageScreens, TheStoredEmailAndTheOneTimeCodeReplyStayText) {
  for (const char* hostile : kHostile) {
    SCOPED_TRACE(hostile);
    const std::string email = std::string("a") + hostile + "@example.org";
    stand_in().set_reply("/api/get-otp", {200, Json{{"code", 0}, {"message", hostile}}.dump()});
    start([&] {
      AppConfig c = account(false);
      c.user_email = email;
      return c;
    }());
    click_text("button", "LOGIN");
    ASSERT_TRUE(until("document.getElementById('emailInput')"));
    // An exact match shows the email reached the input as its value and was not read as markup.
    EXPECT_EQ(value("document.getElementById('emailInput').value"), email);
    expect_nothing_ran();
    click(".swal2-confirm");  // Send OTP: the reply's message in a notice
    ASSERT_TRUE(until("document.querySelector('[data-notify=\"message\"]')"));
    EXPECT_EQ(value("document.querySelector('[data-notify=\"message\"]').textContent"), hostile);
    ASSERT_TRUE(until("document.getElementById('otpInput')")) << "then the one-time code is asked for";
    expect_nothing_ran();
    click(".swal2-cancel");
    // Each text gets a fresh page. The same order as TearDown is used, so the next start builds on
    // a clean state.
    renderer_.reset();
    ui::set_current_page(nullptr);
    page_.reset();
  }
}

TEST_F(PageScreens, NewsTitlesFolderAndFileNamesStayTextAndThePathArrivesUnchanged) {
  Json news = Json::array();
  // All three news items share the uri a_b, which the link turns into /pages/a/b.
  for (const char* hostile : kHostile) news.push_back({{"uri", "a_b"}, {"title", hostile}});
  stand_in().set_reply("/api/notes", {200, Json{{"code", 0}, {"result", news}}.dump()});
  // A backslash in the folder: the dialog names the file after the last separator.
  const fs::path folder = dir_ / (std::string("back\\slash ") + kHostile[0]);
  fs::create_directories(folder);
  ProjectFile project;
  project.name = "O'Brien \"best\" <b>x";
  // The project is saved under its normal path first, then renamed to the hostile file name inside
  // the hostile folder.
  lib::util::save_project_encrypt(dir_, project, true);
  // Quotes, markup and a line feed in the file name (a name holds no "/").
  const fs::path file = folder / "O'Brien \"best\" <b>x\n.vxp";
  fs::rename(lib::util::project_file_path(dir_, project.name), file);
  AppConfig config = account(true);
  config.project_folder = folder.string();
  start(config);

  ASSERT_TRUE(until("document.querySelectorAll('a.news_link').length === 3"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(value("document.querySelectorAll('a.news_link')[" + std::to_string(i) + "].textContent"), kHostile[i]);
  }
  // base_url plus the path, so the underscore in the uri becomes a slash.
  EXPECT_EQ(value("document.querySelector('a.news_link').href"), stand_in().base_url() + "/pages/a/b");
  expect_nothing_ran();

  click_text("button", "VIEW");
  ASSERT_TRUE(until("document.querySelector('li.list-group-item')"));
  EXPECT_EQ(value("document.querySelector('h4').textContent"), folder.string());
  // The list shows the file name without its .vxp ending, and the line feed is kept.
  EXPECT_EQ(value("document.querySelector('li.list-group-item').textContent"), "O'Brien \"best\" <b>x\n");
  expect_nothing_ran();
  click("li.list-group-item");
  ASSERT_TRUE(until("Swal.isVisible()"));
  EXPECT_EQ(value("Swal.getHtmlContainer().querySelector('b').textContent"), "O'Brien \"best\" <b>x\n");
  click(".swal2-confirm");
  // Runs the host loop for up to 10 s until the app's project cell holds the project's name, which
  // shows that opening went through.
  ASSERT_TRUE(ui::run_until([&] { return APP_PROJECT.get()->read()->name == project.name; }, 10s))
      << "do_open_project received the path unchanged and opened it";
}

}  // namespace
