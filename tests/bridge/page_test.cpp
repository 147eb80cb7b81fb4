// The bridge and notice scripts in the real web view, with the real web
// libraries: dialogs answered by pressing SweetAlert2's buttons, notices shown by
// Bootstrap Growl, and the overlay of a page whose libraries never came.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brisklet/settings.hpp"
#include "embedded/BRIDGE_SCRIPT.hpp"
#include "embedded/NOTIFY_SCRIPT.hpp"
#include "lib/util/bridge/escape.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "platform/web_files.hpp"
#include "support/console.hpp"
#include "support/page_libraries.hpp"
#include "support/web_page.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::Collected;
using test_support::WebPage;
using ui::Json;

using test_support::js_string;
using test_support::load_libraries;

// Every test of the suite shares one web view with the libraries loaded. Because it is shared,
// each test relies on TearDown to clear what the previous one left on the page.
class PageBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The view is created once and freed in TearDownTestSuite. The libraries are loaded before any
    // test asks for a dialog or a notice.
    page_ = new WebPage();
    load_libraries(*page_);
  }
  static void TearDownTestSuite() {
    delete page_;
    page_ = nullptr;
  }
  // TearDown is also called directly inside loops between cases. The script waits until no
  // .swal2-container is left, so the next dialog opens on an empty page. The final brisklet.send
  // gives value_of its answer.
  void TearDown() override {
    // Leave no dialog or notice behind for the next test.
    page().value_of("Swal.close(); $('[data-notify]').remove();"
                    "while (document.querySelector('.swal2-container')) await new Promise((ok) => setTimeout(ok, 20));"
                    "brisklet.send(true);");
  }

  WebPage& page() { return *page_; }

  // Evaluates the bridge followed by a snippet; the channel is collected.
  std::shared_ptr<Collected> ask(const std::string& snippet) {
    // The bridge text goes first, the same prefix the notify and runner tests expect before each
    // call.
    return page().start(std::string(lib::util::BRIDGE_SCRIPT) + snippet);
  }

  // Waits until an element matches, then clicks it.
  void click(const std::string& selector) {
    ASSERT_TRUE(test_support::click_when_there(page(), selector)) << "nothing to click at " << selector;
  }

  Json page_value(const std::string& expression) {
    // Wrapping the expression in brisklet.send makes value_of return its value as JSON.
    return page().value_of("brisklet.send(" + expression + ");");
  }

  static bool wait_for(const std::shared_ptr<Collected>& got, std::size_t count) {
    // Returns false after 5 s. Callers that ignore the result let the EXPECT_EQ that follows show
    // what did arrive.
    return ui::run_until([&] { return got->values.size() >= count; }, 5s);
  }

  static WebPage* page_;
};
WebPage* PageBridge::page_ = nullptr;

// The text call_host sends: members in the order written.
Json message(const std::string& name, nlohmann::ordered_json payload = nlohmann::ordered_json::object()) {
  return Json(nlohmann::ordered_json({{"method_name", name}, {"payload", payload}}).dump());
}

TEST_F(PageBridge, EveryDialogSendsItsMessagesInOrderOnConfirmAndOnCancel) {
  // Adds a field whose id matches the name field askSave reads for SUB_1a2b, with padded text. The
  // expected payload keeps the spaces. For SUB_none no such field exists, and confirming sends
  // nothing.
  page().value_of(
      "const f = document.createElement('input'); f.id = 'name_SUB_1a2b'; f.value = '  Ana Lee ';"
      "document.getElementById('main').appendChild(f); brisklet.send(true);");
  struct Case {
    std::string snippet;
    std::vector<Json> on_confirm, on_cancel;
  };
  // The path given to askOpenProject has a double quote at each end, and the expected payload has
  // both removed.
  const Case cases[] = {
      {" askLogout(); ", {message("do_logout")}, {}},
      {" askProjectNew(); ", {message("do_save_project"), message("do_save_project_ok")},
       {message("do_save_project_cancel")}},
      {" askProjectBack(); ", {message("do_back_project")}, {message("do_back_project_cancel")}},
      {" askOpenProject('\"/home/ana/Term 1.final.vxp\"'); ",
       {message("do_open_project", {{"path", "/home/ana/Term 1.final.vxp"}})}, {message("do_open_project_cancel")}},
      {" askDeleteLocal('SUB_1a2b'); ", {message("do_delete_local", {{"sid", "SUB_1a2b"}})}, {}},
      {" askSave('SUB_1a2b'); ", {message("do_save_name", {{"sid", "SUB_1a2b"}, {"name", "  Ana Lee "}})},
       {message("do_save_name_cancel")}},
      {" askSave('SUB_none'); ", {}, {message("do_save_name_cancel")}},
      {" askManual('SUB_1a2b'); ", {message("do_manual", {{"sid", "SUB_1a2b"}})}, {message("do_manual_cancel")}},
      // The quit question says first that it shows.
      {" askQuit(); ", {message("quit_asked"), message("do_quit")}, {message("quit_asked"), message("do_quit_cancel")}},
  };
  for (const auto& c : cases) {
    // Every dialog runs twice, confirmed and then cancelled, with TearDown between the two runs.
    for (bool confirm : {true, false}) {
      SCOPED_TRACE(c.snippet + (confirm ? "confirm" : "cancel"));
      auto got = ask(c.snippet);
      click(confirm ? ".swal2-confirm" : ".swal2-cancel");
      const auto& expected = confirm ? c.on_confirm : c.on_cancel;
      // For an empty expectation the wait returns at once. The 50 ms pause then gives any stray
      // message time to arrive, so EXPECT_EQ catches it.
      wait_for(got, expected.size());
      ui::run_for(50ms);  // nothing more may follow
      EXPECT_EQ(got->values, expected);
      TearDown();
    }
  }
}

TEST_F(PageBridge, DialogsShowTheirTitleTextAndButtons) {
  ask(" askDeleteLocal('SUB_1'); ");
  // ask returns before the dialog is necessarily shown, so the script polls every 20 ms until it
  // is visible.
  Json shown = page().value_of(
      "while (!Swal.isVisible()) await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send([Swal.getTitle().innerHTML, Swal.getHtmlContainer().innerHTML,"
      "  Swal.getConfirmButton().className, Swal.getConfirmButton().textContent,"
      "  Swal.getCancelButton().className, Swal.getCancelButton().textContent]);");
  ASSERT_TRUE(shown.is_array());
  EXPECT_EQ(shown[0], "<i class=\"fa-solid fa-trash-can\" style=\"font-size: 20px\"></i> Are you sure?");
  EXPECT_EQ(shown[1],
            "<div class=\"mb-3 text-start\">This will delete the item from server-associated submission and will "
            "be deleted from your local list too.</div>");
  // The class names are matched with find because SweetAlert2 adds its own classes, such as
  // swal2-confirm, to each button.
  EXPECT_NE(shown[2].get<std::string>().find("btn btn-success"), std::string::npos);
  EXPECT_EQ(shown[3], "Yes");
  EXPECT_NE(shown[4].get<std::string>().find("btn btn-danger"), std::string::npos);
  EXPECT_EQ(shown[5], "Cancel");
}

TEST_F(PageBridge, TheQuitQuestionIsBacksKind) {
  ask(" askQuit(); ");
  Json shown = page().value_of(
      "while (!Swal.isVisible()) await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send([Swal.getTitle().innerHTML, Swal.getHtmlContainer().innerHTML,"
      "  Swal.getConfirmButton().textContent, Swal.getCancelButton().textContent]);");
  EXPECT_EQ(shown, Json::array({"<i class=\"fa-solid fa-key\" style=\"font-size: 20px\"></i> Are you sure?",
                                "<div class=\"mb-3 text-start\">Want to quit? You will lose any unsaved progress.</div>",
                                "Yes", "Cancel"}));
}

TEST_F(PageBridge, AFileNameIsShownAsTextNotMarkup) {
  // The name shown in bold is the part after the last slash, without .vxp. Here that is "a
  // <b>Term", and it must be text with no child element.
  ask(" askOpenProject('/x/a <b>Term.vxp'); ");
  Json shown = page().value_of(
      "while (!Swal.isVisible()) await new Promise((ok) => setTimeout(ok, 20));"
      "const b = Swal.getHtmlContainer().querySelector('b');"
      "brisklet.send([b.textContent, b.children.length]);");
  EXPECT_EQ(shown, Json::array({"a <b>Term", 0}));
}

TEST_F(PageBridge, ClosingADialogOutsideItsButtonsCountsAsCancel) {
  auto got = ask(" askManual('SUB_1'); ");
  // A click on the backdrop, outside the popup, closes the dialog, and the bridge reports it as a
  // cancel.
  click(".swal2-container");  // the backdrop
  ASSERT_TRUE(wait_for(got, 1));
  EXPECT_EQ(got->values, std::vector<Json>{message("do_manual_cancel")});
}

TEST_F(PageBridge, OneTimePasswordDialogPostsTheCodeAndLogsIn) {
  // fetch is replaced by a recorder that answers with code 0 and message 'KEY-9'. The dialog's
  // POST lands in window.__requests, and the key comes back in save_api_key.
  page().value_of(
      "window.__requests = [];"
      "window.fetch = async (url, init) => {"
      "  window.__requests.push([url, init.method, init.headers.Accept, [...init.body.entries()]]);"
      "  return new Response(JSON.stringify({ code: 0, message: 'KEY-9' }));"
      "};"
      "brisklet.send(true);");
  auto got = ask(" askOTP('ana@school.test'); ");
  // save_email is sent as soon as the dialog opens, before any code is entered.
  ASSERT_TRUE(wait_for(got, 1));
  page().value_of(
      "while (!document.getElementById('otpInput')) await new Promise((ok) => setTimeout(ok, 20));"
      "document.getElementById('otpInput').value = ' 424242';"
      "brisklet.send(true);");
  click(".swal2-confirm");
  ASSERT_TRUE(wait_for(got, 3));
  EXPECT_EQ(got->values, (std::vector<Json>{message("save_email", {{"email", "ana@school.test"}}),
                                            message("save_api_key", {{"api_key", "KEY-9"}}),
                                            message("navigate_main")}));
  Json request = page_value("window.__requests[0]");
  // The body is form data read back as [name, value] pairs: email first, then otp. The Accept
  // header asks for JSON.
  EXPECT_EQ(request, Json::array({std::string(brisklet::settings::SERVICE_BASE_URL) + "/api/verify-otp", "POST",
                                  "application/json",
                                  Json::array({Json::array({"email", "ana@school.test"}),
                                               Json::array({"otp", " 424242"})})}));
  EXPECT_EQ(page_value("document.querySelector('[data-notify=message]').innerHTML"),
            "OTP verified successfully. Logging you in...");
}

TEST_F(PageBridge, AnAnswerLongAfterTheBodyReturnedReachesItsRunner) {
  // Makes the real view the current page, so eval_and_handle evaluates in it.
  ui::set_current_page(&page().view());
  ui::TaskSet runners;
  // The runner prints what it dispatches. That output is compared with the same reference text
  // runner_test uses for askProjectNew's two confirm messages.
  testing::internal::CaptureStdout();
  runners.spawn(lib::util::eval_and_handle(" askProjectNew(); "));
  // By the time of the click, the evaluated script body has long finished. The answer must still
  // reach the runner through its channel.
  ui::run_for(300ms);  // the body returned long ago; the dialog waits
  click(".swal2-confirm");
  ui::run_for(300ms);
  std::string out = testing::internal::GetCapturedStdout();
  ui::set_current_page(nullptr);
  EXPECT_EQ(out, support::kConfirmedReferenceWithoutConfig);
}

// Quotes, backslashes, line breaks, U+2028, U+2029, a backquote and "${".
const std::string kAwkward = "it's \"q\" C:\\dir\\ a\nb\r\nc \xE2\x80\xA8 \xE2\x80\xA9 `tick` ${x} $ {y} \\${z}";

// Each literal kind must hand back exactly the same text, and the three sends arrive in the order
// written.
TEST_F(PageBridge, TextArrivesUnchangedThroughEachLiteralKind) {
  auto got = page().start("brisklet.send('" + lib::util::escape_single_quoted(kAwkward) + "');" +
                          "brisklet.send(\"" + lib::util::escape_double_quoted(kAwkward) + "\");" +
                          "brisklet.send(`" + lib::util::escape_template(kAwkward) + "`);");
  ASSERT_TRUE(wait_for(got, 3));
  EXPECT_EQ(got->values, std::vector<Json>(3, Json(kAwkward)));

  // A path and a sid in the dialogs' single-quoted arguments.
  auto opened = ask(" askOpenProject('" + lib::util::escape_single_quoted(kAwkward + ".vxp") + "'); ");
  click(".swal2-confirm");
  ASSERT_TRUE(wait_for(opened, 1));
  // The message arrives as JSON text and is parsed here to reach the payload.
  Json sent = Json::parse(opened->values[0].get<std::string>());
  // One leading or trailing quote is taken off the path; this one has none at its ends.
  EXPECT_EQ(sent["payload"]["path"], kAwkward + ".vxp");
  TearDown();

  // The sid passes through the same single-quoted escaping before it reaches the dialog.
  auto deleted = ask(" askDeleteLocal('" + lib::util::escape_single_quoted(kAwkward) + "'); ");
  click(".swal2-confirm");
  ASSERT_TRUE(wait_for(deleted, 1));
  EXPECT_EQ(Json::parse(deleted->values[0].get<std::string>())["payload"]["sid"], kAwkward);
}

TEST_F(PageBridge, NoticesShowWithTheirAlertClasses) {
  ui::set_current_page(&page().view());
  // Wraps $.notify so that each call's settings.timer is recorded, then calls the real function so
  // the notices still show.
  page().value_of(
      "window.__timers = [];"
      "const real = $.notify;"
      "$.notify = function (content, settings) { window.__timers.push(settings.timer); return real.apply(this, arguments); };"
      "brisklet.send(true);");
  // Only the path is escaped. The <b> around it stays markup, so the shown HTML has a real <b>
  // element with &amp; and &lt; inside it.
  lib::util::notify("success", "Saved to <b>" + lib::util::escape_html("/home/a&b/<x>.vxp") + "</b>");
  lib::util::notify("error", kAwkward);
  lib::util::notify_perm("warning", "Uploading");
  lib::util::notify("danger", "Wrong code");
  Json shown = page().value_of(
      "while (document.querySelectorAll('[data-notify=container]').length < 4)"
      "  await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send([...document.querySelectorAll('[data-notify=container]')].map((n) =>"
      "  [[...n.classList].filter((c) => c.startsWith('alert')).join(' '),"
      "   n.querySelector('[data-notify=message]').innerHTML]));");
  ASSERT_TRUE(shown.is_array());
  EXPECT_EQ(shown[0], Json::array({"alert alert-success", "Saved to <b>/home/a&amp;b/&lt;x&gt;.vxp</b>"}));
  EXPECT_EQ(shown[1][0], "alert alert-error");
  EXPECT_EQ(shown[2][0], "alert alert-warning");
  EXPECT_EQ(shown[3][0], "alert alert-danger");
  EXPECT_EQ(page_value("document.querySelectorAll('[data-notify=message]')[1].textContent"),
            "it's \"q\" C:\\dir\\ a\nb\nc \xE2\x80\xA8 \xE2\x80\xA9 `tick` ${x} $ {y} \\${z}")
      << "HTML parsing turns CR LF into LF; nothing else changes";
  // In call order: 500 for each notify, and 0 for notify_perm, whose notice stays until closed.
  EXPECT_EQ(page_value("window.__timers"), Json::array({500, 500, 0, 500}));

  // The loop waits at most 100 × 20 ms for the notices to go, then reports how many are left.
  lib::util::notify_close();
  Json left = page().value_of(
      "for (let i = 0; i < 100 && document.querySelector('[data-notify=container]'); i++)"
      "  await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send(document.querySelectorAll('[data-notify=container]').length);");
  EXPECT_EQ(left, 0);
  ui::set_current_page(nullptr);
}

TEST_F(PageBridge, TheInformationDialogShowsItsHtmlWithOneOkButton) {
  ui::set_current_page(&page().view());
  // The backquotes and ${all} must come back literally in textContent, which shows the template
  // escaping worked.
  lib::util::alert("<p id=\"help\">Press `Mark` to mark ${all}</p>");
  Json shown = page().value_of(
      "while (!Swal.isVisible()) await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send([Swal.getTitle().innerHTML, document.getElementById('help').textContent,"
      "  Swal.getConfirmButton().textContent, getComputedStyle(Swal.getCancelButton()).display]);");
  // The cancel button exists but is hidden, so only Ok can be pressed.
  EXPECT_EQ(shown, Json::array({"<i class=\"fa-solid fa-info\" style=\"font-size: 20px\"></i> Information",
                                "Press `Mark` to mark ${all}", "Ok", "none"}));
  ui::set_current_page(nullptr);
}

TEST(PageWithoutLibraries, ShowsTheOverlayOnceAfterFiftyChecks) {
  WebPage page;
  // The page's 100 ms checks run every millisecond here; the count stays.
  Json shown = page.value_of(
      "window.__ticks = 0;"
      "const real = window.setInterval;"
      "window.setInterval = (fn, ms) => { window.__period = ms; return real(() => { window.__ticks++; fn(); }, 1); };"
      "const n = document.createElement('script'); n.text = " + js_string(lib::util::NOTIFY_SCRIPT) + ";"
      "document.head.appendChild(n);"
      "while (!document.getElementById('network-error-overlay')) await new Promise((ok) => setTimeout(ok, 5));"
      "await new Promise((ok) => setTimeout(ok, 50));"
      "showNetworkError('second');"
      "const all = document.querySelectorAll('#network-error-overlay');"
      "brisklet.send([all.length, window.__ticks, window.__period, all[0].textContent,"
      "  getComputedStyle(all[0]).position, typeof window.notify]);",
      10s);
  // notify is still undefined: the notice functions are not defined when the libraries never came.
  EXPECT_EQ(shown, Json::array({1, 50, 100,
                                "Notification system failed to load. Please make sure you are connected to internet "
                                "and has stable network. Please restart the application after fixing your network.",
                                "fixed", "undefined"}));
}

}  // namespace
