// Signing in as a teacher does, in the real program against the stand-in: the
// one-time-code dialogs typed into, the menu with the stand-in's credits and news,
// the stored key signing in by itself at the next start, and logging out.
#include <gtest/gtest.h>

#include "e2e/driver.hpp"

namespace {

using namespace e2e;

// Text the page shows while a sign-in is under way; its absence on the login screen shows no
// automatic sign-in has started.
const std::string kOverlay = "Logging in, please wait...";

// All three runs share one Home, so the key stored in the first is there for the second, and the
// second's logout decides what the third finds; each run writes its own numbered console files and
// control socket.
TEST(LoginE2E, OneTimeCodeThenStoredKeyThenLogout) {
  standin::Server service(BRISKLET_E2E_PORT);
  Home home;
  {
    Program program(home, 1);
    // The first page question also has to wait for the control socket, so the longer timeout
    // leaves room for start-up.
    ASSERT_TRUE(program.wait_true(button("LOGIN"), 60s)) << program.console();
    EXPECT_FALSE(program.js(body_has(kOverlay)).get<bool>());
    EXPECT_TRUE(program.screenshot("e2e-login", button("LOGIN")));

    ASSERT_TRUE(program.click(button("LOGIN")));
    ASSERT_TRUE(program.wait_true(exists("#emailInput")));
    ASSERT_TRUE(program.fill("#emailInput", standin::kValidEmail));
    EXPECT_TRUE(program.screenshot("e2e-login-email", exists("#emailInput")));
    ASSERT_TRUE(program.click(button("Send OTP")));

    ASSERT_TRUE(program.wait_true(exists("#otpInput"))) << program.console();
    ASSERT_TRUE(program.fill("#otpInput", standin::kValidOtp));
    EXPECT_TRUE(program.screenshot("e2e-login-otp", exists("#otpInput")));
    ASSERT_TRUE(program.click(button("Verify OTP")));

    ASSERT_TRUE(program.wait_true(body_has("Latest Updates"))) << program.console();
    EXPECT_TRUE(program.wait_true(body_has("New marking rubric")));
    EXPECT_TRUE(program.wait_true(body_has("Holiday hours")));
    EXPECT_TRUE(program.wait_true(by_text(".badge.bg-light", "42"))) << "the stand-in's credits";
    EXPECT_TRUE(program.screenshot("e2e-menu", body_has("Latest Updates")));

    // Exactly one get-otp request with one part holding the email: the Send OTP click went through
    // once and carried the typed address.
    auto asked = service.received("/api/get-otp");
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].parts.size(), 1u);
    EXPECT_EQ(asked[0].parts[0].content, standin::kValidEmail);
    EXPECT_EQ(service.count("/api/verify-otp"), 1u);
    EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.err();
    EXPECT_TRUE(lines_with(program.console(), standin::kValidKey).empty()) << program.console();
  }
  {
    // No login steps here: with the same Home, the stored key alone must bring up the menu.
    Program program(home, 2);
    ASSERT_TRUE(program.wait_true(body_has("Latest Updates"), 60s)) << program.console();
    EXPECT_TRUE(program.wait_true(by_text(".badge.bg-light", "42")));
    EXPECT_TRUE(program.screenshot("e2e-menu-stored-key", body_has("Latest Updates")));
    const std::string out = program.out();
    EXPECT_NE(out.find("API key is valid\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Auto login triggered from LoginForm"), std::string::npos) << out;
    // The one validate-key request so far came from this start and carried the stored key in its
    // header.
    auto validated = service.received("/api/validate-key");
    ASSERT_EQ(validated.size(), 1u);
    EXPECT_EQ(validated[0].header("x-api-key"), std::string(standin::kValidKey));

    ASSERT_TRUE(program.click(button("Logout")));
    ASSERT_TRUE(program.wait_true(exists(".swal2-confirm")));
    // Waits for the popup's shown class, so the picture is taken once the dialog is fully open.
    EXPECT_TRUE(program.screenshot("e2e-logout-confirm", exists(".swal2-popup.swal2-show")));
    ASSERT_TRUE(program.click(css(".swal2-confirm")));
    ASSERT_TRUE(program.wait_true(button("LOGIN"))) << program.console();
    std::this_thread::sleep_for(1s);  // a wrong automatic sign-in would leave by now
    EXPECT_FALSE(program.js(body_has(kOverlay)).get<bool>());
    EXPECT_FALSE(program.js(body_has("Latest Updates")).get<bool>());
    EXPECT_TRUE(program.screenshot("e2e-logged-out", button("LOGIN")));
    EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.err();
    EXPECT_TRUE(lines_with(program.console(), standin::kValidKey).empty()) << program.console();
  }
  {
    // Logged out for good: the next start shows the login screen and stays there.
    Program program(home, 3);
    ASSERT_TRUE(program.wait_true(button("LOGIN"), 60s)) << program.console();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(program.js(body_has("Latest Updates")).get<bool>());
    // Still one validate-key request: after logout this start had no stored key to check.
    EXPECT_EQ(service.count("/api/validate-key"), 1u);
  }
}

}  // namespace
