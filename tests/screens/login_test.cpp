// The login screen: layout, the two overlays, the version check, the automatic
// sign-in after the start-up key check, and the LOGIN dialog script.
#include <cstdint>

#include "embedded/BRIDGE_SCRIPT.hpp"

#include "lib/util/service/client.hpp"
#include "screens/screen_fixture.hpp"
#include "view/login.hpp"

namespace screen_test {
namespace {

constexpr const char* kNewer = "There is a newer version of this application.";
constexpr const char* kLoggingIn = "Logging in, please wait...";

// version_number accepts at most one leading plus followed only by decimal digits, with leading
// zeros allowed; anything else, an absent message or a value above UINT64_MAX gives 0, so
// "18446744073709551615" is kept and one more gives 0.
TEST(VersionNumber, OptionalPlusThenDigitsElseZero) {
  const std::pair<std::optional<std::string>, std::uint64_t> cases[] = {
      {"3", 3},
      {"+3", 3},
      {"12", 12},
      {"2", 2},
      {"007", 7},
      {std::nullopt, 0},
      {"", 0},
      {"+", 0},
      {"-3", 0},
      {"3a", 0},
      {" 3", 0},
      {"3.0", 0},
      {"++3", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& [message, want] : cases) {
    EXPECT_EQ(view::login::version_number(message), want) << message.value_or("(absent)");
  }
}

class Login : public ScreenTest {
 protected:
  // Searches the text of the whole page, overlay included.
  bool newer_shown() { return page_.root().text_content().find(kNewer) != std::string::npos; }
};

// Each fragment is searched for from the previous match, so the loop checks page order and not
// only presence.
TEST_F(Login, ShowsItsLayoutInPageOrderWithItsLinks) {
  mount("/");
  const std::string html = page_.html();
  std::size_t at = 0;
  for (const char* text : {"class=\"lines\"", ">Vellora</h1>", "Trusted and", "Used in over <em>1,000</em> schools",
                           "class=\"line-dec\"", "logo.png", ">LOGIN</button>", ">SUPPORT</a>", ">EULA</a>",
                           ">Privacy</a>", ">Terms &amp; Conditions</a>", ">GDPR</a>"}) {
    const auto found = html.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after " << at << " in " << html;
    at = found;
  }
  const std::string base = lib::util::service_base_url();
  // Every outside link is built from service_base_url plus a fixed path.
  EXPECT_EQ(need_text("SUPPORT").attr("href"), base + "/contact");
  EXPECT_EQ(need_text("Privacy").attr("href"), base + "/pages/privacy");
  EXPECT_EQ(need_text("Terms & Conditions").attr("href"), base + "/pages/term");
  EXPECT_EQ(need_text("GDPR").attr("href"), base + "/pages/gdpr");
  EXPECT_EQ(need_text("Vellora").attr("style"), "font-size: 3.5rem;");
  EXPECT_TRUE(evaluated("document.body.className = 'bg-black';"));
  EXPECT_FALSE(newer_shown());
  EXPECT_FALSE(shows(kLoggingIn));
  // The outside links have no host listener: the web view hands them to the browser.
  EXPECT_FALSE(page_.click(&need_text("SUPPORT")));
  // EULA has a host listener and moves to the licence screen inside the app.
  ASSERT_TRUE(page_.click(&need_text("EULA")));
  ui::flush();
  EXPECT_EQ(path(), "/tab_eula");
}

TEST_F(Login, AVersionOfThreeOrMoreCoversTheScreenForGood) {
  struct Case {
    std::string message;
    bool newer;
  };
  // The overlay is shown for a version number of 3 or more; "-5" and "3b" parse to 0 and are below
  // it.
  for (const Case& c : {Case{"3", true}, Case{"+3", true}, Case{"12", true}, Case{"2", false}, Case{"-5", false},
                        Case{"3b", false}}) {
    SCOPED_TRACE(c.message);
    stand_in().set_version(c.message);
    mount("/");
    // The test waits for the log line that echoes the service's reply before it checks the
    // overlay.
    ASSERT_TRUE(wait_out("fetch_version 0 items=Some(\"" + c.message + "\")"));
    EXPECT_EQ(newer_shown(), c.newer);
    if (c.newer) {
      // The download link opens the service's page in a new window (the browser).
      auto* download = page_.by_text("download");
      ASSERT_NE(download, nullptr);
      EXPECT_EQ(download->attr("href"), lib::util::service_base_url() + "/pages/download");
      EXPECT_EQ(download->attr("target"), "_blank");
      // A key accepted later does not sign in; the overlay stays.
      g.signals->auto_login.set({true});
      g.signals->api_key.set({true});
      ui::flush();
      EXPECT_EQ(path(), "/");
      EXPECT_TRUE(newer_shown());
      EXPECT_FALSE(shows(kLoggingIn)) << "the newer-version overlay wins";
    }
    unmount();
  }
}

TEST_F(Login, AFailedVersionCheckIsOnlyAConsoleLine) {
  // A 500 from the version endpoint only logs an error, and no overlay appears.
  stand_in().fail("/api/version", standin::Fault::status, 500);
  mount("/");
  ASSERT_TRUE(wait_err("fetch_version error: "));
  EXPECT_FALSE(newer_shown());
}

TEST_F(Login, AStoredKeyThatTheServiceAcceptsSignsInAutomatically) {
  mount("/", signed_in());
  // The overlay is up while the start-up key check runs, and the menu follows once it passes.
  EXPECT_TRUE(shows(kLoggingIn)) << "while the start-up key check runs";
  ASSERT_TRUE(wait([&] { return path() == "/tab_menu"; }));
  const std::string out = take_out();
  // take_out moves the console capture into out_all_, and the two lines must appear in this order
  // with a line end between them.
  EXPECT_NE(out.find("API key is valid\nAuto login SET from saved config\n"), std::string::npos) << out;
  // No line end: the next console text continues the line.
  EXPECT_NE(out_all_.find("Auto login triggered from LoginForm"), std::string::npos);
  EXPECT_EQ(out_all_.find("Auto login triggered from LoginForm\n"), std::string::npos) << out_all_;
}

TEST_F(Login, AStoredKeyThatFailsTakesTheOverlayAwayAndLeavesLoginUsable) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string line;
    bool on_err;
  };
  // A refused key is logged on stdout, while a reset connection is logged on stderr, and on_err
  // selects which capture to search.
  const Case cases[] = {
      {"refused", [] {}, "Invalid key: code=1 msg=Some(\"Invalid key\")\n", false},
      {"unreachable", [] { stand_in().fail("/api/validate-key", standin::Fault::reset); }, "check_key error: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    AppConfig config = signed_in();
    // The refused case swaps in a key the service rejects; the unreachable case keeps the valid
    // key, but its endpoint resets.
    if (c.name == "refused") config.api_key = "KEY_refused";
    mount("/", config);
    EXPECT_TRUE(shows(kLoggingIn));
    // The overlay goes away once the key check ends, whatever the result.
    ASSERT_TRUE(wait([&] { return !shows(kLoggingIn); }));
    take_out();
    take_err();
    EXPECT_NE((c.on_err ? err_all_ : out_all_).find(c.line), std::string::npos) << out_all_ << err_all_;
    EXPECT_FALSE(g.signals->auto_login.peek().value);
    EXPECT_EQ(path(), "/");
    // LOGIN still has a host listener after a failed automatic sign-in.
    EXPECT_TRUE(page_.click(&need_text("LOGIN")));
    unmount();
    // Clearing the service's answers keeps the reset from affecting the next case.
    stand_in().clear_all();
  }
}

TEST_F(Login, ComingBackFromTheMenuResetsTheFlagsAndStays) {
  mount("/tab_menu", signed_in());
  // The menu, mounted with a valid key, sets from_main_ui and auto_login.
  ASSERT_TRUE(wait([&] { return g.signals->from_main_ui.peek().value && g.signals->auto_login.peek().value; }));
  g.nav->push("/");  // as "do_logout" does
  ui::flush();
  ui::flush();
  // Returning to "/" clears all three flags.
  EXPECT_FALSE(g.signals->from_main_ui.peek().value);
  EXPECT_FALSE(g.signals->auto_login.peek().value);
  EXPECT_FALSE(g.signals->api_key.peek().value);
  // Letting the loop run for 50 ms gives any delayed sign-in time to happen; the screen must still
  // be "/" with no overlay.
  ui::run_for(std::chrono::milliseconds(50));
  ui::flush();
  EXPECT_EQ(path(), "/");
  EXPECT_FALSE(shows(kLoggingIn));
  EXPECT_TRUE(shows("LOGIN"));
}

TEST_F(Login, LoginStartsTheDialogWithTheStoredEmailEscapedEveryPress) {
  AppConfig config = config_with_folder();
  // The email holds each character that could break out of the HTML attribute or the template
  // literal.
  config.user_email = "a\"b`c${d}</div>'&\\e@x.org";
  mount("/", config);
  ASSERT_TRUE(page_.click(&need_text("LOGIN")));
  // Two presses build two dialogs, each one starting with the bridge script and with a host
  // listener reading its answers.
  ASSERT_TRUE(page_.click(&need_text("LOGIN")));
  std::size_t dialogs = 0;
  for (auto& e : page_.evaluations()) {
    if (e.script().find("OTP Login") == std::string::npos) continue;
    ++dialogs;
    EXPECT_TRUE(e.script().starts_with(lib::util::BRIDGE_SCRIPT)) << "after the bridge script";
    EXPECT_TRUE(e.host_listening()) << "its answers are read";
  }
  EXPECT_EQ(dialogs, 2u);
  const std::string script = page_.last_evaluation()->script();
  // HTML attribute first (&, <, >, quotes as references), then the template literal (\, `, ${).
  EXPECT_NE(script.find("value=\"a&quot;b\\`c\\${d}&lt;/div&gt;&#39;&amp;\\\\e@x.org\""), std::string::npos) << script;
  EXPECT_NE(script.find("fetch('" + lib::util::service_base_url() + "/api/get-otp'"), std::string::npos);
  const std::string value = R"(a&quot;b\`c\${d}&lt;/div&gt;&#39;&amp;\\e@x.org)";
  const std::string dialog = R"(
Swal.fire({
  title: '<i class="fa-solid fa-envelope" style="font-size: 20px"></i> OTP Login',
  html: `<div class="mb-3 text-start">Please provide your email address below to login into Vellora system</div><input type="email" id="emailInput" class="form-control" placeholder="Email Address" value=")" +
                             value + R"(">`,
  showCancelButton: true,
  confirmButtonText: 'Send OTP',
  cancelButtonText: 'Cancel',
  customClass: { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' },
  heightAuto: false,
  preConfirm: function () { return document.getElementById('emailInput').value; }
}).then(function (result) {
  if (!result.isConfirmed) return;
  var email = result.value;
  var form = new FormData();
  form.append('email', email);
  fetch(')" + lib::util::service_base_url() +
                             R"(/api/get-otp', { method: 'POST', headers: { 'Accept': 'application/json' }, body: form })
    .then(function (response) { return response.json(); })
    .then(function (reply) {
      if (reply.code === 0) {
        notify('success', 'top', 'right', html_text(reply.message));
        askOTP(email);
        return;
      }
      notify('danger', 'top', 'right', html_text(reply.message));
      if (reply.code === -2) askOTP(email);
    })
    .catch(function () {});
});
)";
  // The whole script is fixed: code 0 notifies success and asks for the OTP, code -2 notifies
  // danger and still asks, other codes only notify, and network errors are ignored.
  EXPECT_EQ(script, std::string(lib::util::BRIDGE_SCRIPT) + dialog);
}

}  // namespace
}  // namespace screen_test
