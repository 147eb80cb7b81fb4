/*
 * Tests the service request functions built on the HTTP client. It covers how replies decode into
 * response types, how error statuses and oversized replies fail, what each request sends, which
 * trace lines each prints, the polling loop for a queued job, and the feedback pages with their id
 * and charset rules. The key, run and run_printing come from the service fixture. run_printing
 * also returns what the call printed to standard output. Successful calls print fixed trace lines,
 * and failed ones print nothing, leaving the report to callers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lib/util/service/requests.hpp"
#include "service/service_fixture.hpp"

using namespace lib::util;
using platform::http::Cause;
using service_test_env::ServiceTest;
using service_test_env::stand_in;

namespace {

using Requests = ServiceTest;

// Reduces a request's Result to whether it succeeded, so requests with different reply types fit
// one case table.
template <class T>
ui::Task<bool> succeeded(ui::Task<Result<T>> task) {
  auto r = co_await std::move(task);
  co_return r.ok();
}

// Console form of a decoded reply, or "error: <cause>".
template <class T>
std::string outcome(const Result<T>& r) {
  // A failure is reduced to its cause name, so success and failure compare as one string.
  if (!r) return "error: " + std::string(platform::http::cause_name(r.error().cause));
  return model::json::console(*r);
}

TEST_F(Requests, RepliesDecodeByTheStrictRulesWithServiceAdditions) {
  struct Case {
    std::string body;
    std::function<ui::Task<std::string>()> decode;
    std::string expected;
  };
  // For reply type T, builds a call that fetches /reply, decodes it as T and renders the outcome;
  // the tag value only carries the type.
  auto as = [](auto tag) {
    using T = typename decltype(tag)::type;
    return [] { return [](ui::Task<Result<T>> t) -> ui::Task<std::string> { co_return outcome(co_await std::move(t)); }(
                    get_json<T>(service_url("/reply"), key)); };
  };
  auto base = as(std::type_identity<BaseResp>{});
  // CreditResp needs an integer result; 5.5 or a missing result fails.
  auto credit = as(std::type_identity<CreditResp>{});
  // ClassResp needs a non-null array result whose items have both id and title; extra item members
  // are ignored.
  auto classes = as(std::type_identity<ClassResp>{});
  // IdentResp's is_found must be a JSON boolean, so 1 does not decode.
  auto ident = as(std::type_identity<IdentResp>{});
  // An unknown member of arrays that reach the reader's depth limit, and one more.
  const auto deep = [](std::size_t arrays) {
    // With n arrays the body nests an empty array n deep under an unknown member. kMaxDepth - 1
    // arrays still decode, and kMaxDepth arrays fail.
    return R"({"code":0,"extra":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  // Unknown members are skipped. A two-element array [code, message] stands for the object form,
  // but one element is too few. code must be an integer literal within 32-bit signed range: a
  // string, 0.0, 1e3 and 3000000000 (above 2147483647) fail, while -2147483648 decodes. A
  // duplicate member, trailing text or a missing code also fail.
  Case cases[] = {
      {deep(model::json::kMaxDepth - 1), base, "BaseResp { code: 0, message: None }"},
      {deep(model::json::kMaxDepth), base, "error: Decode"},
      {R"({"code":0})", base, "BaseResp { code: 0, message: None }"},
      {R"({"code":0,"message":null})", base, "BaseResp { code: 0, message: None }"},
      {R"({"extra":[1,{"a":2}],"message":"hi","code":1})", base, "BaseResp { code: 1, message: Some(\"hi\") }"},
      {R"([0,"DONE"])", base, "BaseResp { code: 0, message: Some(\"DONE\") }"},
      {R"([0,null])", base, "BaseResp { code: 0, message: None }"},
      {R"([0])", base, "error: Decode"},
      {R"({"code":"0"})", base, "error: Decode"},
      {R"({"code":0.0})", base, "error: Decode"},
      {R"({"code":1e3})", base, "error: Decode"},
      {R"({"code":3000000000})", base, "error: Decode"},
      {R"({"code":4294967296})", base, "error: Decode"},
      {R"({"code":-2147483648})", base, "BaseResp { code: -2147483648, message: None }"},
      {R"({"code":0,"code":1})", base, "error: Decode"},
      {R"({"code":0} x)", base, "error: Decode"},
      {R"({"message":"no code"})", base, "error: Decode"},
      {"not json", base, "error: Decode"},
      {R"({"code":0,"result":5})", credit, "CreditResp { code: 0, result: 5 }"},
      {R"({"code":0,"result":5.5})", credit, "error: Decode"},
      {R"({"code":0})", credit, "error: Decode"},
      {R"({"code":0,"result":[]})", classes, "ClassResp { code: 0, result: [] }"},
      {R"({"code":0,"result":[{"id":"C1","title":"One","x":1}]})", classes,
       "ClassResp { code: 0, result: [ClassItem { id: \"C1\", title: \"One\" }] }"},
      {R"({"code":1})", classes, "error: Decode"},
      {R"({"code":0,"result":null})", classes, "error: Decode"},
      {R"({"code":0,"result":[{"id":"C1"}]})", classes, "error: Decode"},
      {R"({"code":0,"is_found":true})", ident, "IdentResp { code: 0, message: None, result: None, is_found: true }"},
      {R"({"code":0,"is_found":1})", ident, "error: Decode"},
  };
  for (const auto& c : cases) {
    stand_in().set_reply("/reply", {200, c.body});
    // Each case replaces the /reply body before decoding, and the body is shown on failure.
    EXPECT_EQ(run(c.decode()), c.expected) << c.body;
  }
}

TEST_F(Requests, ErrorStatusesAreTransportErrorsWithoutTheBodyButFeedbackTakesThem) {
  for (int status : {401, 404, 500, 599}) {
    // Each error status fails with cause status even though the body would decode, and the error
    // text names the status number.
    stand_in().set_reply("/api/class", {status, R"({"code":0,"result":[]})"});
    auto r = run(fetch_class(key));
    ASSERT_FALSE(r.ok()) << status;
    EXPECT_EQ(r.error().cause, Cause::status);
    EXPECT_NE(debug_form(r.error()).find(std::to_string(status)), std::string::npos);
  }
  // The feedback fetch, by contrast, accepts a 404 and returns its HTML body as the text.
  stand_in().set_feedback("ABC", "<h1>Not found</h1>", "text/html", 404);
  std::optional<Result<std::string>> fb;
  EXPECT_EQ(run_printing(fetch_feedback("ABC"), &fb), "fetch_feedback done\n");
  ASSERT_TRUE(fb->ok());
  EXPECT_EQ(**fb, "<h1>Not found</h1>");
}

// A reply longer than the limit is a failed request, the feedback page too;
// the next request goes on.
TEST_F(Requests, RepliesLongerThanTheLimitFail) {
  const std::string too_long(platform::http::kMaxReplyBody + 1, ' ');
  stand_in().set_feedback("0A1B", too_long, "text/html");
  std::optional<Result<std::string>> fb;
  // The oversized feedback page prints nothing, not even its done line.
  EXPECT_EQ(run_printing(fetch_feedback("0A1B"), &fb), "");
  ASSERT_FALSE(fb->ok());
  EXPECT_EQ(fb->error().cause, Cause::read);

  // Appending the spaces to valid JSON leaves the body decodable apart from its length, so the
  // failure comes from the size limit.
  stand_in().set_reply("/api/class", {200, R"({"code":0,"result":[]})" + too_long});
  auto r = run(fetch_class(key));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().cause, Cause::read);
  // With the reply cleared, the next class request succeeds, showing that the client is still
  // usable.
  stand_in().clear("/api/class");
  EXPECT_TRUE(run(fetch_class(key)).ok());
}

TEST_F(Requests, KeyWithALineBreakSendsNothing) {
  auto r = run(fetch_mark("KEY\r\nx-injected: 1", "SUB_1"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().cause, Cause::build);
  ui::run_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(stand_in().received().empty());
}

TEST_F(Requests, BodiesAreCompactJsonWithTheKeyHeader) {
  struct Case {
    std::function<ui::Task<bool>()> call;
    const char* path;
    const char* body;
  };
  // The name with quotes, an apostrophe, a slash and a non-ASCII letter shows that only the quotes
  // are escaped in the compact body.
  Case cases[] = {
      {[&] { return succeeded(fetch_mark(key, "SUB_1")); }, "/api/mark", R"({"sub_id":"SUB_1"})"},
      {[&] { return succeeded(fetch_save(key, "SUB_1", "Jo \"JJ\" O'Neil/é")); }, "/api/save",
       R"({"sub_id":"SUB_1","name":"Jo \"JJ\" O'Neil/é"})"},
      {[&] { return succeeded(fetch_del(key, "SUB_2")); }, "/api/delete", R"({"sub_id":"SUB_2"})"},
      {[&] { return succeeded(fetch_assessment(key, "CLASS_1")); }, "/api/assessment", R"({"class_id":"CLASS_1"})"},
      {[&] { return succeeded(fetch_ident(key, "SUB_3")); }, "/api/identify", R"({"sub_id":"SUB_3"})"},
      {[&] { return succeeded(post_json<BaseResp>(service_url("/api/validate-key"), key, ValidateReq{"a@b.c", key})); },
       "/api/validate-key", R"({"email":"a@b.c","api_key":"KEY_valid_0123456789"})"},
      {[&] { return succeeded(post_json<BaseResp>(service_url("/api/exist"), key, nlohmann::json{{"sid", 1}, {"class_id", 2}})); },
       "/api/exist", R"({"class_id":2,"sid":1})"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(run(c.call())) << c.path;
    ::testing::internal::GetCapturedStdout();
    auto got = stand_in().received(c.path);
    ASSERT_EQ(got.size(), 1u) << c.path;
    EXPECT_EQ(got[0].body, c.body);
    EXPECT_EQ(got[0].header("x-api-key"), key);
    EXPECT_EQ(got[0].header("content-type"), "application/json");
  }
  // The version request goes out without the key header.
  run_printing(fetch_version());
  EXPECT_FALSE(stand_in().received("/api/version").at(0).header("x-api-key"));
}

TEST_F(Requests, EachRequestPrintsItsTraceLines) {
  struct Case {
    std::function<ui::Task<bool>()> call;
    std::string printed;
  };
  // The save reply has no message, which gives msg=None in its trace.
  stand_in().set_reply("/api/save", {200, R"({"code":0})"});
  Case cases[] = {
      {[&] { return succeeded(fetch_version()); }, "fetch_version 0 items=Some(\"2\")"},
      {[&] { return succeeded(fetch_class(key)); },
       "fetch_class 0 items=[ClassItem { id: \"CLASS_1\", title: \"Class 1-2\" }, ClassItem { id: \"CLASS_2\", title: "
       "\"Class 3-4\" }]"},
      {[&] { return succeeded(fetch_news(key)); },
       "fetch_news 0 items=[NewsItem { uri: \"/pages/news-1\", title: \"New marking rubric\" }, NewsItem { uri: "
       "\"/pages/news-2\", title: \"Holiday hours\" }]"},
      {[&] { return succeeded(fetch_assessment(key, "C")); },
       "RESPONSE : AssResp { code: 0, result: [AssItem { id: \"WORK_C_A\", title: \"Essay on C\" }, AssItem { id: "
       "\"WORK_C_B\", title: \"Quiz of C\" }] }\nfetch_asessment 0 items=[AssItem { id: \"WORK_C_A\", title: \"Essay "
       "on C\" }, AssItem { id: \"WORK_C_B\", title: \"Quiz of C\" }]"},
      {[&] { return succeeded(fetch_mark(key, "SUB_9")); },
       "RESPONSE : BaseResp { code: 0, message: Some(\"JOB_1\") }\nmarking SUB_9 0 msg=Some(\"JOB_1\")\n"},
      {[&] { return succeeded(fetch_save(key, "SUB_9", "Ann")); },
       "RESPONSE : BaseResp { code: 0, message: None }\nsave name 0 msg=None\n"},
      {[&] { return succeeded(fetch_del(key, "SUB_9")); },
       "RESPONSE : BaseResp { code: 0, message: Some(\"OK\") }\ndelete SUB_9 0 msg=Some(\"OK\")\n"},
      {[&] { return succeeded(fetch_ident(key, "SUB_9")); },
       "DEBUG: Attempting to call API with payload: {\"sub_id\":\"SUB_9\"}\nRESPONSE : IdentResp { code: 0, message: "
       "Some(\"Found\"), result: Some(\"Ada Lovelace\"), is_found: true }\nDEBUG: fetch_ident success. Code: 0, Result "
       "data: Some(\"Ada Lovelace\")\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_printing(c.call()), c.printed);

  // Failures print nothing here; the caller reports them.
  stand_in().fail("/api/mark", standin::Fault::malformed);
  // A malformed reply fails decoding and prints nothing, not even the RESPONSE line.
  EXPECT_EQ(run_printing(succeeded(fetch_mark(key, "SUB_9"))), "");
}

TEST_F(Requests, APollEndsOnDoneOnARefusalOrOnAFailure) {
  stand_in().set_polls_until_done(3);
  auto job = run(fetch_mark(key, "SUB_1"));
  ::testing::internal::CaptureStdout();
  // The job id is the message of the mark reply.
  auto done = run(fetch_poll(key, *job->message));
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done->message, "DONE");
  EXPECT_EQ(stand_in().count("/api/check"), 3u);
  EXPECT_NE(printed.find("Polling JOB_1 code=0 msg=Some(\"PROCESSING\")\n"), std::string::npos);
  EXPECT_EQ(stand_in().received("/api/check").at(0).body, R"({"qid":"JOB_1"})");

  struct Case {
    const char* reply;
    int code;
  } refusals[] = {{R"({"code":3,"message":"DONE"})", 3}, {R"({"code":-1})", -1}};
  // A non-zero code ends the poll after one check, even when the message says DONE.
  for (const auto& c : refusals) {
    stand_in().forget_received();
    stand_in().set_reply("/api/check", {200, c.reply});
    std::optional<Result<BaseResp>> r;
    run_printing(fetch_poll(key, "JOB_X"), &r);
    ASSERT_TRUE(r->ok());
    EXPECT_EQ((*r)->code, c.code);
    EXPECT_EQ(stand_in().count("/api/check"), 1u);
  }

  // Not done yet: other words, lower case, no message.
  stand_in().forget_received();
  // A lowercase done and, later, a missing message both keep the poll going.
  stand_in().set_reply("/api/check", {200, R"({"code":0,"message":"done"})"});
  std::optional<Result<BaseResp>> pending;
  ui::TaskSet set;
  ::testing::internal::CaptureStdout();
  set.spawn([](std::optional<Result<BaseResp>>& o) -> ui::Task<> { o.emplace(co_await fetch_poll(key, "JOB_Y")); }(pending));
  // Checks 1 and 2 get the lowercase reply, checks 3 and 4 get no message, and check 5 is reset.
  // The poll therefore fails as broken after five checks, printing one Polling line for each of
  // the four answered checks.
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 2; }));
  stand_in().set_reply("/api/check", {200, R"({"code":0})"});
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 4; }));
  stand_in().fail("/api/check", standin::Fault::reset);  // the fifth poll fails
  ASSERT_TRUE(ui::run_until([&] { return pending.has_value(); }));
  printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(pending->ok());
  EXPECT_EQ(pending->error().cause, Cause::broken);
  EXPECT_EQ(stand_in().count("/api/check"), 5u);
  std::size_t lines = 0;
  for (std::size_t at = printed.find("Polling JOB_Y"); at != std::string::npos; at = printed.find("Polling JOB_Y", at + 1)) ++lines;
  EXPECT_EQ(lines, 4u);
}

TEST_F(Requests, APollDroppedWithItsTaskAsksNoMore) {
  stand_in().set_reply("/api/check", {200, R"({"code":0,"message":"PROCESSING"})"});
  // At 100 ms between polls, the 300 ms after the drop would allow about three more checks if the
  // poll were still running.
  ui::clock::set_speedup(100);  // 100 ms between polls
  ::testing::internal::CaptureStdout();
  {
    ui::TaskSet set;
    set.spawn([]() -> ui::Task<> { co_await fetch_poll(key, "JOB_Z"); }());
    ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == 1; }));
    ui::run_for(std::chrono::milliseconds(20));
  }
  ui::run_for(std::chrono::milliseconds(300));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stand_in().count("/api/check"), 1u);
}

TEST_F(Requests, FeedbackTextIsDecodedByItsCharset) {
  const std::string utf16le("{\0\"\0\xE9\0\"\0}\0", 10);  // {"é"}
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::string> content_type;
    std::string text;
  } cases[] = {
      {"charset of the header", utf16le, "text/plain; charset=utf-16le", "{\"\xC3\xA9\"}"},
      {"no header: utf-8 with U+FFFD", utf16le, std::nullopt,
       std::string("{\0\"\0\xEF\xBF\xBD\0\"\0}\0", 12)},
      {"byte-order mark wins", "\xFF\xFE" + utf16le, "text/plain; charset=utf-8", "{\"\xC3\xA9\"}"},
  };
  // With no header the bytes are read as UTF-8 and the NULs stay; a UTF-16LE mark wins over a
  // utf-8 header.
  for (const auto& c : cases) {
    stand_in().set_feedback("0A1B", c.body, c.content_type);
    std::optional<Result<std::string>> text;
    run_printing(fetch_feedback("0A1B"), &text);
    ASSERT_TRUE(text->ok()) << c.what;
    EXPECT_EQ(**text, c.text) << c.what;
  }
  // Feedback requests carry no key.
  EXPECT_FALSE(stand_in().received().at(0).header("x-api-key"));
}

TEST_F(Requests, FeedbackIdRuleAndItsUrl) {
  struct Case {
    const char* sid;
    const char* id;
  } cases[] = {{"SUB_0a1b", "0A1B"}, {"0a1b", ""}, {"sub_0a1b", ""}, {"SUB_", ""}, {"SUB_straße", "STRASSE"}};
  for (const auto& c : cases) EXPECT_EQ(feedback_id(c.sid), c.id) << c.sid;

  const std::string base = stand_in().base_url();
  EXPECT_EQ(feedback_url("/feedback-parsed/", "0A1B"), base + "/feedback-parsed/0A1B");
  // An empty id leaves the path ending at the slash.
  EXPECT_EQ(feedback_url("/feedback-parsed/", ""), base + "/feedback-parsed/");
  // An id read from a foreign project file stays one path segment.
  EXPECT_EQ(feedback_url("/feedback-parsed/", "../api/delete?x#y"), base + "/feedback-parsed/..%2Fapi%2Fdelete%3Fx%23y");

  // fetch_feedback builds its path under /feedback-parsed/ from the given id.
  run_printing(fetch_feedback("0A1B"));
  EXPECT_EQ(stand_in().received().at(0).path, "/feedback-parsed/0A1B");
}

}  // namespace
