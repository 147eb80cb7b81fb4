#include <gtest/gtest.h>

#include <optional>

#include "platform/http/fetch.hpp"
#include "service/standin_env.hpp"
#include "ui/loop.hpp"
#include "ui/task.hpp"

using namespace std::chrono_literals;
using platform::http::Cause;
using platform::http::Client;
using platform::http::Request;
using platform::http::Response;
using platform::http::Result;
using service_test_env::stand_in;

namespace {

// A GET and a POST with a body, for the tests of kept connections.
struct MethodCase {
  const char* path;
  const char* method;
};
// One GET and one POST, because the connection rules must hold for requests both with and without
// a body.
constexpr MethodCase kOneOfEachMethod[] = {{"/api/credits", "GET"}, {"/api/exist", "POST"}};

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override { stand_in().reset(); }
  void TearDown() override {
    stand_in().clear_all();
    platform::http::set_ca_file_for_tests(standin::Server::ca_file());
  }

  // Runs one request through a task to its end.
  Result<Response> run(Request req) {
    std::optional<Result<Response>> out;
    // Each call owns its TaskSet, so the task ends with the call. A timed-out run yields a
    // build-cause error with status 0 rather than an empty value.
    ui::TaskSet tasks;
    tasks.spawn([](Client& c, Request r, std::optional<Result<Response>>& o) -> ui::Task<> {
      o.emplace(co_await platform::http::fetch(c, std::move(r)));
    }(client, std::move(req), out));
    EXPECT_TRUE(ui::run_until([&] { return out.has_value(); }));
    if (!out) return platform::http::TransportError{Cause::build, "test timed out", 0};
    return std::move(*out);
  }

  Request get(const std::string& path) {
    Request r;
    r.url = stand_in().base_url() + path;
    // Every request built here carries the valid key in x-api-key.
    r.headers.push_back({"x-api-key", standin::kValidKey, true});
    return r;
  }

  Request request_of(const MethodCase& c) {
    Request r = get(c.path);
    r.method = c.method;
    // Only the POST gets a JSON body.
    if (r.method == "POST") r.body = R"({"sub_id":"SUB_1"})";
    return r;
  }

  Client client;
};

TEST_F(HttpClient, GetSendsDefaultsAndReturnsBodyAndContentType) {
  auto r = run(get("/api/credits"));
  ASSERT_TRUE(r.ok()) << debug_form(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->content_type, "application/json");
  EXPECT_EQ(r->body, R"({"code":0,"result":42})");
  auto got = stand_in().received("/api/credits").at(0);
  EXPECT_EQ(got.header("accept"), "*/*");
  EXPECT_EQ(got.header("x-api-key"), standin::kValidKey);
  EXPECT_FALSE(got.header("accept-encoding"));
}

TEST_F(HttpClient, RequestsShareOneConnection) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run(get("/api/credits")).ok());
  auto got = stand_in().received("/api/credits");
  ASSERT_EQ(got.size(), 3u);
  // Equal remote ports across three requests made one after another mean a single TCP connection
  // carried all of them.
  EXPECT_EQ(got[0].remote_port, got[1].remote_port);
  EXPECT_EQ(got[1].remote_port, got[2].remote_port);
}

// The service reads the request on a kept-alive connection and then closes it
// without a reply: the request fails and is not sent again on a new connection.
TEST_F(HttpClient, ARequestIsNotSentAgainWhenAReusedConnectionCloses) {
  for (const auto& c : kOneOfEachMethod) {
    Request req = request_of(c);
    ASSERT_TRUE(run(req).ok()) << c.path;
    stand_in().fail(c.path, standin::Fault::reset);
    auto r = run(req);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().cause, Cause::broken) << debug_form(r.error());
    auto got = stand_in().received(c.path);
    // Exactly two receipts: the failed request was not sent again, which would have made three.
    ASSERT_EQ(got.size(), 2u) << c.path;
    EXPECT_EQ(got[0].remote_port, got[1].remote_port) << "the second request went on the first one's connection";
    // With the fault cleared, the third run succeeds on a fresh connection.
    stand_in().clear(c.path);
    EXPECT_TRUE(run(req).ok()) << "the next request opens a new connection";
  }
}

// The stand-in closes a connection idle for 2 s. A request after that must not be
// lost to the closing connection, nor reach the stand-in twice.
TEST_F(HttpClient, AKeptConnectionThePeerClosedWhileIdleIsNotUsed) {
  for (const auto& c : kOneOfEachMethod) {
    Request req = request_of(c);
    ASSERT_TRUE(run(req).ok()) << c.path;
    ui::run_for(2600ms);
    auto r = run(req);
    ASSERT_TRUE(r.ok()) << c.path << ": " << debug_form(r.error());
    auto got = stand_in().received(c.path);
    // Two receipts on different ports: the client noticed the close and opened a new connection,
    // neither losing nor repeating the request.
    ASSERT_EQ(got.size(), 2u) << c.path;
    EXPECT_NE(got[0].remote_port, got[1].remote_port) << "the second request went on a new connection";
    stand_in().clear(c.path);
  }
}

TEST_F(HttpClient, StatusesFromFourHundredToFiveNinetyNineAreErrorsOnlyWhenJudged) {
  struct Case {
    int status;
    bool judge;
    bool error;
  } cases[] = {{399, true, false}, {400, true, true}, {404, true, true}, {500, true, true},
               {599, true, true},  {404, false, false}, {500, false, false}};
  for (const auto& c : cases) {
    stand_in().set_reply("/status", {c.status, "body of " + std::to_string(c.status)});
    Request req = get("/status");
    req.judge_status = c.judge;
    auto r = run(req);
    ASSERT_EQ(!r.ok(), c.error) << c.status;
    if (c.error) {
      EXPECT_EQ(r.error().cause, Cause::status);
      EXPECT_EQ(r.error().status, c.status);
    } else {
      EXPECT_EQ(r->status, c.status);
      EXPECT_EQ(r->body, "body of " + std::to_string(c.status));
    }
  }
}

// A reply body is taken up to the limit, counted for each request; a longer one
// fails as a read error, and the client goes on with the next request.
TEST_F(HttpClient, AReplyBodyLongerThanTheLimitIsARefusedRead) {
  const std::size_t limit = platform::http::kMaxReplyBody;
  stand_in().set_reply("/at-limit", {200, std::string(limit, 'a')});
  stand_in().set_reply("/over-limit", {200, std::string(limit + 1, 'b')});
  // The at-limit body is fetched twice, to show that the limit applies to each reply on its own
  // rather than to a running total.
  for (int i = 0; i < 2; ++i) {
    auto at = run(get("/at-limit"));
    ASSERT_TRUE(at.ok()) << debug_form(at.error());
    EXPECT_EQ(at->body.size(), limit);
  }
  // The over-limit reply fails as a read error whether or not statuses are judged, and the error
  // text names the limit.
  for (bool judged : {true, false}) {
    Request req = get("/over-limit");
    req.judge_status = judged;
    auto over = run(req);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().cause, Cause::read) << debug_form(over.error());
    EXPECT_NE(debug_form(over.error()).find(std::to_string(limit)), std::string::npos) << debug_form(over.error());
  }
  // After refusing an oversized reply, the client still serves an ordinary request.
  auto next = run(get("/api/credits"));
  ASSERT_TRUE(next.ok()) << debug_form(next.error());
  EXPECT_EQ(next->body, R"({"code":0,"result":42})");
}

TEST_F(HttpClient, ControlCharacterInHeaderFailsBeforeAnythingIsSent) {
  // CR LF, a lone LF, another control byte and an embedded NUL are each refused. The length-5
  // constructor keeps the NUL and the X after it.
  for (const std::string& bad : std::vector<std::string>{"KEY\r\nx-evil: 1", "KEY\n", "KEY\x01", std::string("KEY\0X", 5)}) {
    Request req = get("/api/credits");
    req.headers[0].value = bad;
    auto r = run(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().cause, Cause::build);
    EXPECT_EQ(debug_form(r.error()).find("KEY"), std::string::npos) << "the value must not be shown";
  }
  // The 50 ms pause gives any request that did go out time to arrive before the count is checked.
  ui::run_for(50ms);
  EXPECT_EQ(stand_in().count("/api/credits"), 0u);
}

TEST_F(HttpClient, FailuresCarryTheirCause) {
  Request refused;
  // The test expects nothing to listen on port 1 of the loopback address, so the connection is
  // refused.
  refused.url = "https://127.0.0.1:1/api/credits";
  EXPECT_EQ(run(refused).error().cause, Cause::connect);

  Request unresolvable;
  // The .invalid top-level domain is reserved and never resolves.
  unresolvable.url = "https://no-such-host.invalid/api/credits";
  EXPECT_EQ(run(unresolvable).error().cause, Cause::resolve);

  Request plain;
  plain.url = "http://127.0.0.1:" + std::to_string(stand_in().port()) + "/api/credits";
  EXPECT_EQ(run(plain).error().cause, Cause::build);

  stand_in().fail("/api/credits", standin::Fault::reset);
  auto reset = run(get("/api/credits"));
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(reset.error().cause, Cause::broken) << debug_form(reset.error());

  // The truncate fault cuts the reply short, which counts as a read error rather than a broken
  // connection.
  stand_in().fail("/api/credits", standin::Fault::truncate);
  auto cut = run(get("/api/credits"));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().cause, Cause::read) << debug_form(cut.error());
}

TEST_F(HttpClient, UntrustedCertificateIsATlsFailure) {
  platform::http::set_ca_file_for_tests("");  // the system store does not know the stand-in
  Client fresh;
  std::optional<Result<Response>> out;
  ui::TaskSet tasks;
  tasks.spawn([](Client& c, Request r, std::optional<Result<Response>>& o) -> ui::Task<> {
    o.emplace(co_await platform::http::fetch(c, std::move(r)));
  }(fresh, get("/api/credits"), out));
  ASSERT_TRUE(ui::run_until([&] { return out.has_value(); }));
  ASSERT_FALSE(out->ok());
  EXPECT_EQ(out->error().cause, Cause::tls);
}

TEST_F(HttpClient, RedirectsKeepTheKeyOnlyWithinTheOrigin) {
  const std::string other_origin = "https://localhost:" + std::to_string(stand_in().port());
  stand_in().set_reply("/same", {302, "", "text/plain", {{"Location", "/api/credits"}}});
  stand_in().set_reply("/cross", {307, "", "text/plain", {{"Location", other_origin + "/landing"}}});
  stand_in().set_reply("/landing", {200, "landed"});

  auto same = run(get("/same"));
  ASSERT_TRUE(same.ok()) << debug_form(same.error());
  // The same-origin 302 keeps the key. The cross-origin hop still succeeds, but its request
  // arrives without x-api-key.
  EXPECT_EQ(stand_in().received("/api/credits").at(0).header("x-api-key"), standin::kValidKey);

  auto cross = run(get("/cross"));
  ASSERT_TRUE(cross.ok()) << debug_form(cross.error());
  EXPECT_EQ(cross->body, "landed");
  EXPECT_FALSE(stand_in().received("/landing").at(0).header("x-api-key"));
}

TEST_F(HttpClient, RedirectRulesForMethodSchemeAndCount) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(stand_in().port());
  stand_in().set_reply("/see-other", {303, "", "text/plain", {{"Location", "/landing"}}});
  stand_in().set_reply("/keep", {308, "", "text/plain", {{"Location", "/landing"}}});
  stand_in().set_reply("/to-http", {302, "", "text/plain", {{"Location", plain + "/landing"}}});
  stand_in().set_reply("/loop", {302, "", "text/plain", {{"Location", "/loop"}}});
  stand_in().set_reply("/landing", {200, "landed"});

  // The same POST goes first to the 303 and then to the 308. The landing page sees a GET after the
  // 303, and the POST with its body after the 308.
  Request post = get("/see-other");
  post.method = "POST";
  post.body = R"({"a":1})";
  ASSERT_TRUE(run(post).ok());
  post.url = stand_in().base_url() + "/keep";
  ASSERT_TRUE(run(post).ok());
  auto landed = stand_in().received("/landing");
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_EQ(landed[0].method, "GET");
  EXPECT_EQ(landed[1].method, "POST");
  EXPECT_EQ(landed[1].body, R"({"a":1})");

  // A redirect from https to plain http fails as a build error.
  EXPECT_EQ(run(get("/to-http")).error().cause, Cause::build);
  // A redirect to itself fails once the redirect count runs out.
  auto loop = run(get("/loop"));
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(stand_in().count("/loop"), 11u);  // the first request and 10 redirects
}

TEST_F(HttpClient, DroppedTaskAbandonsItsRequestWhileOthersGoOn) {
  // The stalled path keeps the first task's request open, while the second task's request
  // completes on the same client.
  stand_in().fail("/api/version", standin::Fault::stall);
  bool resumed = false;
  std::optional<Result<Response>> other;
  {
    ui::TaskSet tasks;
    tasks.spawn([](Client& c, Request r, bool& res) -> ui::Task<> {
      co_await platform::http::fetch(c, std::move(r));
      res = true;
    }(client, get("/api/version"), resumed));
    tasks.spawn([](Client& c, Request r, std::optional<Result<Response>>& o) -> ui::Task<> {
      o.emplace(co_await platform::http::fetch(c, std::move(r)));
    }(client, get("/api/credits"), other));
    ASSERT_TRUE(ui::run_until([&] { return other.has_value(); }));
    EXPECT_TRUE(other->ok());
    // Once the other request has finished, in_flight counts only the stalled one.
    EXPECT_EQ(client.in_flight(), 1u);
  }
  // Leaving the scope destroys the TaskSet and its unfinished task. The client then drops the
  // abandoned request, so in_flight reaches zero.
  EXPECT_TRUE(ui::run_until([&] { return client.in_flight() == 0; }));
  stand_in().release_stalled();
  ui::run_for(100ms);
  // Releasing the stall afterwards must not resume the dropped task.
  EXPECT_FALSE(resumed);
}

}  // namespace
