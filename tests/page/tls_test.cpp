#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/files.hpp"
#include "support/standin/standin.hpp"
#include "support/web_page.hpp"

namespace {

using support::read_all;

// Whether the page reaches the stand-in service over TLS (an opaque answer is enough).
bool page_reaches(test_support::WebPage& page, const std::string& url) {
  // With no-cors the response is opaque and its status can't be read, but the fetch still resolves
  // only if the connection worked. Any rejection, a failed TLS handshake included, sends false.
  return page.value_of("try { await fetch('" + url + "/api/version', {mode: 'no-cors'}); brisklet.send(true); }"
                       " catch (e) { brisklet.send(false); }") == true;
}

TEST(WebViewTls, AThrowawayCertificateIsAcceptedOnlyThroughTheTestOption) {
  standin::Server service;
  {
    test_support::WebPage plain;
    ASSERT_TRUE(plain.view().loaded());
    EXPECT_FALSE(page_reaches(plain, service.base_url())) << "certificate checks stay on by default";
  }
  platform::gui::WebViewOptions trusting;
  trusting.test_certificate_pem = read_all(standin::Server::ca_file());
  trusting.test_certificate_host = "127.0.0.1";
  test_support::WebPage page(trusting);
  ASSERT_TRUE(page.view().loaded());
  EXPECT_TRUE(page_reaches(page, service.base_url()));
}

}  // namespace
