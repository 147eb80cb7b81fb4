// The page's own requests to the stand-in: form posts with CORS headers.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <thread>
#include <nlohmann/json.hpp>

#include "service/standin_env.hpp"

using service_test_env::stand_in;

namespace {

// The preflight and every form post must answer with a wildcard Access-Control-Allow-Origin.
TEST(StandIn, OneTimeCodeFormsAnswerThePageWithCors) {
  httplib::SSLClient client("127.0.0.1", stand_in().port());
  // The client checks the server certificate against the test CA file only.
  client.set_ca_cert_path(standin::Server::ca_file().c_str());
  client.enable_server_certificate_verification(true);

  // Sends the preflight that a page on another origin issues before a POST.
  auto preflight = client.Options("/api/get-otp", {{"Origin", "brisklet://app"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");

  struct Case {
    const char* path;
    // The items hold a name, content, filename and content type; an empty filename and type make
    // each item a plain text field.
    httplib::MultipartFormDataItems form;
    int code;
    std::string message;
  } cases[] = {
      {"/api/get-otp", {{"email", standin::kValidEmail, "", ""}}, 0, "OTP sent to your e-mail"},
      {"/api/verify-otp", {{"email", standin::kValidEmail, "", ""}, {"otp", standin::kValidOtp, "", ""}}, 0, standin::kValidKey},
      {"/api/verify-otp", {{"email", standin::kValidEmail, "", ""}, {"otp", "000000", "", ""}}, 1, "Wrong code"},
  };
  for (const auto& c : cases) {
    auto res = client.Post(c.path, {{"Accept", "application/json"}}, c.form);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
    auto reply = nlohmann::json::parse(res->body);
    EXPECT_EQ(reply["code"], c.code) << c.path;
    EXPECT_EQ(reply["message"], c.message) << c.path;
  }
}

// The e2e program reaches the stand-in at a fixed port: a second stand-in must
// never listen beside the first (it would take some of the connections), it waits.
TEST(StandIn, AFixedPortIsNeverSharedASecondServerWaitsForIt) {
  // The first server picks a port, and the second is then asked for exactly that port.
  auto first = std::make_unique<standin::Server>();
  const int port = first->port();
  std::atomic<bool> second_up = false;
  std::thread later([&] {
    // The constructor is expected to block until the port is free, so second_up stays false
    // meanwhile.
    standin::Server second(port);
    second_up = true;
    EXPECT_EQ(second.base_url(), "https://127.0.0.1:" + std::to_string(port));
  });
  // 800 ms gives the second server time to bind wrongly if it were going to.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_FALSE(second_up) << "two stand-ins listen on one port";
  // Destroying the first server frees the port, so the thread can finish and be joined.
  first.reset();
  later.join();
  EXPECT_TRUE(second_up);
}

}  // namespace
