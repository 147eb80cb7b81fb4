/*
 * Tests the credit poller fetch_credits and the key check check_key against the server that
 * stand_in() returns. Each credit test spawns the poller in a TaskSet and runs the UI loop until a
 * condition holds. It then leaves the block, so the set and its task are dropped before the
 * console capture ends. The credit cases check the balance written to the SigCredits signal, the
 * printed lines and the request headers. The check_key cases check both signals, standard output
 * and error, and the JSON body sent to /api/validate-key.
 */
#include <gtest/gtest.h>

#include "lib/util/service/root_tasks.hpp"
#include "service/service_fixture.hpp"

using namespace lib::util;
using model::data::SigApiKey;
using model::data::SigApiKeyValue;
using model::data::SigAutoLogin;
using model::data::SigCredits;
using service_test_env::ServiceTest;
using service_test_env::stand_in;

namespace {

using Credits = ServiceTest;

// Standard output and standard error, captured around one run of the poller.
struct Console {
  std::string out, err;
};

// Runs the poller until `until` holds, then drops it with its task.
Console poll_credits(ui::Signal<SigApiKeyValue> key, ui::Signal<SigCredits> credits, const std::function<bool()>& until) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    // The set lives only in this block, so the poller task is dropped at its closing brace, before
    // the captured streams are read.
    ui::TaskSet set;
    set.spawn(fetch_credits(key, credits));
    // A condition that never holds fails the test here but still returns, so the output is
    // collected either way.
    EXPECT_TRUE(ui::run_until(until));
  }
  Console c;
  c.out = ::testing::internal::GetCapturedStdout();
  c.err = ::testing::internal::GetCapturedStderr();
  return c;
}

// The balance comes from the reply's result whether code is 1 or 0. In the third case 16777217
// lies past a float's exact integer range, so it is stored as 16777216.0f, while the printed line
// still shows the integer from the reply.
TEST_F(Credits, EachCycleTakesTheBalanceWhateverTheCode) {
  struct Case {
    std::string reply;
    float credits;
    std::string line;
  } cases[] = {
      {R"({"code":1,"result":25})", 25.0f, "fetch_credits 1 > 25\n"},
      {R"({"code":0,"result":-3})", -3.0f, "fetch_credits 0 > -3\n"},
      {R"({"code":0,"result":16777217})", 16777216.0f, "fetch_credits 0 > 16777217\n"},
  };
  for (const auto& c : cases) {
    // Without this, received(...).at(0) below would return the first case's request instead of
    // this one's.
    stand_in().forget_received();
    stand_in().set_reply("/api/credits", {200, c.reply});
    // 7.0f is a value no reply carries, so the condition value != 7 becomes true at the first
    // write by the poller.
    ui::Signal<SigCredits> credits(SigCredits{7.0f});
    auto console = poll_credits(ui::Signal<SigApiKeyValue>(SigApiKeyValue{key}), credits,
                                [&] { return credits.peek().value != 7.0f; });
    EXPECT_EQ(credits.peek().value, c.credits) << c.reply;
    // Only a prefix is checked, because the poller may print further cycles before it is dropped.
    EXPECT_TRUE(console.out.starts_with(c.line)) << console.out;
    EXPECT_EQ(stand_in().received("/api/credits").at(0).header("x-api-key"), key);
  }
}

// A body without a result and a 401 status are both failures. The balance stays at 7, an error
// line goes to standard error, and polling continues.
TEST_F(Credits, FailuresLeaveTheBalanceAndThePollingGoesOn) {
  struct Case {
    std::function<void()> arrange;
  } cases[] = {
      {[] { stand_in().set_reply("/api/credits", {200, R"({"code":0})"}); }},
      {[] { stand_in().fail("/api/credits", standin::Fault::status, 401); }},
  };
  for (const auto& c : cases) {
    // Drops the previous case's reply or fault, so each case meets only what its own arrange sets.
    stand_in().clear_all();
    stand_in().forget_received();
    c.arrange();
    ui::Signal<SigCredits> credits(SigCredits{7.0f});
    auto console = poll_credits(ui::Signal<SigApiKeyValue>(SigApiKeyValue{key}), credits,
                                [] { return stand_in().count("/api/credits") >= 2; });
    EXPECT_EQ(credits.peek().value, 7.0f);
    // Both failures, including the 200 reply that lacks a result, are expected to be reported as a
    // TransportError.
    EXPECT_TRUE(console.err.starts_with("Error fetching credits: TransportError { cause: ")) << console.err;
  }
}

TEST_F(Credits, AnEmptyKeySkipsTheRequestAndANewKeyCountsFromTheNextCycle) {
  ui::Signal<SigApiKeyValue> api_key;
  ui::Signal<SigCredits> credits;
  // With this speedup, the 250 ms run below covers the two skipped cycles that the output check
  // expects.
  ui::clock::set_speedup(100);  // 100 ms cycles
  ::testing::internal::CaptureStdout();
  std::size_t skips = 0;
  {
    ui::TaskSet set;
    set.spawn(fetch_credits(api_key, credits));
    ui::run_for(std::chrono::milliseconds(250));
    // The count is taken before the key is set; with an empty key, no request may reach the
    // server.
    skips = stand_in().count("/api/credits");
    api_key.set(SigApiKeyValue{key});
    // The balance of 42 can only come from a request sent once the key is set, so this wait ends
    // at the first successful fetch.
    EXPECT_TRUE(ui::run_until([&] { return credits.peek().value == 42.0f; }));
  }
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(skips, 0u);
  EXPECT_TRUE(out.starts_with("NO API-KEY SKIPPED FETCHING CREDITS\nNO API-KEY SKIPPED FETCHING CREDITS\n")) << out;
  // Exactly one request: the new key is used from the next cycle on, and the set is dropped after
  // that first fetch.
  EXPECT_EQ(stand_in().count("/api/credits"), 1u);
}

using CheckKey = ServiceTest;

// A valid key sets auto-login and keeps has_key true. A reply with code 1 clears has_key and
// prints the reason. An unreachable server leaves an error on standard error and also clears
// has_key.
TEST_F(CheckKey, TheThreeOutcomes) {
  struct Case {
    std::string api_key;
    bool unreachable;
    bool auto_login;
    bool has_key;
    std::string out;
    std::string err;
  } cases[] = {
      {standin::kValidKey, false, true, true,
       "RESPONSE : BaseResp { code: 0, message: Some(\"Valid key\") }\nvalidate 0 msg=Some(\"Valid key\")\nAPI key is "
       "valid\nAuto login SET from saved config\n",
       ""},
      {"KEY_revoked", false, false, false,
       "RESPONSE : BaseResp { code: 1, message: Some(\"Invalid key\") }\nvalidate 1 msg=Some(\"Invalid key\")\nInvalid "
       "key: code=1 msg=Some(\"Invalid key\")\n",
       ""},
      {standin::kValidKey, true, false, false, "", "check_key error: TransportError { cause: Connect"},
  };
  for (const auto& c : cases) {
    // Nothing is expected to listen on port 1 of the loopback address, so the request fails at
    // connect.
    if (c.unreachable) service_test::set_base_url("https://127.0.0.1:1");
    ui::Signal<SigAutoLogin> auto_login;
    // has_key starts true, so the cases that expect false show that check_key cleared it.
    ui::Signal<SigApiKey> has_key(SigApiKey{true});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // run stores the task's value in a std::optional, so this coroutine awaits check_key and
    // yields true as that value.
    run([](auto t) -> ui::Task<bool> {
      co_await std::move(t);
      co_return true;
    }(check_key(c.api_key, standin::kValidEmail, auto_login, has_key)));
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    // The base URL is restored right after the capture, so the unreachable URL never carries into
    // the next case.
    service_test::set_base_url(stand_in().base_url());
    EXPECT_EQ(auto_login.peek().value, c.auto_login) << c.api_key;
    EXPECT_EQ(has_key.peek().value, c.has_key) << c.api_key;
    EXPECT_EQ(out, c.out);
    // The line of a failure begins with c.err; the service's answers leave standard error empty.
    if (c.err.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_TRUE(err.starts_with(c.err)) << err;
    // The key must not appear in standard output in any case, including the invalid one.
    EXPECT_EQ(out.find(c.api_key), std::string::npos) << "the key is never printed";
  }
  // The first recorded request is the valid-key case, since received requests are never forgotten
  // in this test; the body lists email before api_key.
  auto sent = stand_in().received("/api/validate-key").at(0);
  EXPECT_EQ(sent.body, std::string(R"({"email":")") + standin::kValidEmail + R"(","api_key":")" + standin::kValidKey + "\"}");
}

}  // namespace
