/*
 * Tests eval_and_handle against a headless page. The runner evaluates the bridge plus a snippet,
 * then reads the page's reply channel in a spawned task, printing and dispatching each text it
 * gets. It stops on a value that is not text, on a released page end, on a dropped task, or at
 * once when no page is set. Standard output is captured to check what is printed, and the
 * masked_message table shows how an API key is hidden in intact and damaged messages.
 */
#include <gtest/gtest.h>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/runner.hpp"
#include "support/console.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/task.hpp"

namespace {

using namespace std::chrono_literals;

struct Runner : ::testing::Test {
  ui::headless::HeadlessPage page;
  ui::TaskSet tasks;

  // Each test starts with the headless page registered, and spawns its runners into tasks.
  Runner() { ui::set_current_page(&page); }

  // Returns the evaluation just made, whose page end the test uses to answer as the page would.
  ui::headless::Evaluation& start(const std::string& snippet) {
    tasks.spawn(lib::util::eval_and_handle(snippet));
    return page.evaluations().back();
  }
  // Waits up to 2 s for every spawned runner to end.
  bool finished() { return ui::run_until([&] { return tasks.size() == 0; }, 2s); }
};

TEST_F(Runner, EvaluatesTheBridgeThenTheSnippetAndDispatchesEachTextInOrder) {
  auto& page_end = start(" askProjectNew(); ");
  ASSERT_EQ(page.evaluations().size(), 1u);
  EXPECT_EQ(page.evaluations()[0].script(), std::string(lib::util::BRIDGE_SCRIPT) + " askProjectNew(); ");

  // Capture begins after the evaluation, so only what the runner prints on receiving is compared.
  testing::internal::CaptureStdout();
  page_end.send(R"({"method_name":"do_save_project","payload":{}})");
  page_end.send(R"({"method_name":"do_save_project_ok","payload":{}})");
  ui::run_for(20ms);
  // An answer long after the script body returned still reaches this runner.
  page_end.send(R"(["do_manual_cancel",{}])");
  // An object is not text, so the runner stops here. The message after it is never read or
  // printed.
  page_end.send(ui::Json::object());  // not a text: stops receiving
  page_end.send(R"({"method_name":"late","payload":{}})");
  ASSERT_TRUE(finished());
  // The two save-project messages give the reference text. The array form is printed as received,
  // parsed into a method name and a payload, and reported as unknown to dispatch.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string(support::kConfirmedReferenceWithoutConfig) +
            "Received: [\"do_manual_cancel\",{}]\n"
            "Incoming Incoming { method_name: \"do_manual_cancel\", payload: {} }"
            "Unknown IPC method: do_manual_cancel\n"
            "After Received\n");
}

TEST_F(Runner, EndsQuietlyWhenThePageReleasesItsEnd) {
  start(" askLogout(); ");
  testing::internal::CaptureStdout();
  // With the page end gone, the runner's receive ends and nothing is printed.
  page.evaluations().back().release();  // the page drops its end of the channel
  ASSERT_TRUE(finished());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Runner, WithoutAPageEndsAtOnce) {
  ui::set_current_page(nullptr);
  // Without a page there is nothing to evaluate, so the task ends without waiting for answers.
  tasks.spawn(lib::util::eval_and_handle(" askLogout(); "));
  EXPECT_TRUE(finished());
}

TEST_F(Runner, DroppingTheTaskLeavesLaterAnswersUnread) {
  auto& page_end = start(" askManual('SUB_1'); ");
  // Clearing the set destroys the runner and with it the receiver, so send reports false.
  tasks.clear();  // the component left the screen
  testing::internal::CaptureStdout();
  EXPECT_FALSE(page_end.send(R"({"method_name":"do_manual","payload":{"sid":"SUB_1"}})"));
  ui::run_for(20ms);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Runner, TheConsoleNeverShowsTheApiKey) {
  auto& page_end = start(" askOTP('a@b.c'); ");
  testing::internal::CaptureStdout();
  page_end.send(R"({"method_name":"save_api_key","payload":{"api_key":"sk-SECRET"}})");
  // null is not text, so the runner ends after printing the masked line.
  page_end.send(ui::Json(nullptr));
  ASSERT_TRUE(finished());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("sk-SECRET"), std::string::npos) << out;
  EXPECT_NE(out.find("Received: {\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"***\"}}\n"),
            std::string::npos)
      << out;
}

TEST(MaskedMessage, HidesEveryFormAKeyCanTake) {
  struct Case {
    std::string message, shown;
  };
  const Case cases[] = {
      {R"({"method_name":"save_api_key","payload":{"api_key":"k1","x":1}})",
       R"({"method_name":"save_api_key","payload":{"api_key":"***","x":1}})"},
      {R"(["save_api_key",["k1"]])", R"(["save_api_key",["***"]])"},
      {R"({"method_name":"save_api_key","payload":{"key":"k1"}})",
       R"({"method_name":"save_api_key","payload":{"key":"***"}})"},
      {R"({"method_name":"other","payload":{"nested":{"api_key":"k1"}}})",
       R"({"method_name":"other","payload":{"nested":{"api_key":"***"}}})"},
      // The method's name holds "api_key" too: the mask still lands on the value.
      {R"({"payload":{"api_key":"k1"},"method_name":"save_api_key"})",
       R"({"payload":{"api_key":"***"},"method_name":"save_api_key"})"},
      {R"({"method_name":"x_save_api_key_y","payload":{"a":"b","api_key":"k1"}})",
       R"({"method_name":"x_save_api_key_y","payload":{"a":"b","api_key":"***"}})"},
      // Damaged texts, masked all the same.
      {R"(["save_api_key",["k1")", R"(["save_api_key",["***")"},
      {R"({"method_name":"save_api_key","payload":{"api_key":"k1\x"}})",
       R"({"method_name":"save_api_key","payload":{"api_key":"***"}})"},
      {"{\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"k1\nk2\"}}",
       R"({"method_name":"save_api_key","payload":{"api_key":"***"}})"},
      {R"({"method_name":"m","payload":{"api_key":"k1"tail}})", R"({"method_name":"m","payload":{"api_key":"***""***"}})"},
      {R"({"method_name":"m","payload":{"api_key":"k1)", R"({"method_name":"m","payload":{"api_key":"***")"},
      {R"({"method_name":"m","payload":{"api_key":k1,"n":2}})", R"({"method_name":"m","payload":{"api_key":"***","n":2}})"},
      {R"({"method_name":"m","payload":{"api\u005fkey" : {"v":"k1"}}})",
       R"({"method_name":"m","payload":{"api\u005fkey" : "***"}})"},
      // Nothing to hide: shown exactly as sent, spacing and escapes included.
      {R"({"method_name" : "save_email","payload":{"email":"a\u0040b"}})",
       R"({"method_name" : "save_email","payload":{"email":"a\u0040b"}})"},
      {R"({"method_name":"save_api_key","payload":{"api_key":null}})",
       R"({"method_name":"save_api_key","payload":{"api_key":null}})"},
      {"not json", "not json"},
  };
  // The input is streamed as the failure message, so a failing row names itself.
  for (const auto& c : cases) EXPECT_EQ(lib::util::masked_message(c.message), c.shown) << c.message;
}

}  // namespace
