// The page head's web libraries loaded into a test's real web view, in the
// program's order, followed by the notice script.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "embedded/NOTIFY_SCRIPT.hpp"
#include "platform/web_files.hpp"
#include "support/web_page.hpp"

namespace test_support {

// A JavaScript string literal holding text.
inline std::string js_string(std::string_view text) { return ui::Json(std::string(text)).dump(); }

inline void load_libraries(WebPage& page) {
  using namespace std::chrono_literals;
  namespace web = platform::web;
  ui::Json styles = ui::Json::array(), scripts = ui::Json::array();
  for (auto css : {web::BOOTSTRAP_CSS, web::FONT_AWESOME_CSS, web::SWEETALERT2_CSS})
    styles.push_back(web::library_url(css));
  for (auto js : {web::JQUERY_JS, web::SWEETALERT2_JS, web::BOOTSTRAP_BUNDLE_JS, web::BOOTSTRAP_NOTIFY_JS})
    scripts.push_back(web::library_url(js));
  ui::Json loaded = page.value_of(
      "for (const href of " + styles.dump() + ") {"
      "  const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = href; document.head.appendChild(l);"
      "}"
      "for (const src of " + scripts.dump() + ") {"
      "  await new Promise((ok, fail) => {"
      "    const s = document.createElement('script'); s.src = src; s.onload = ok; s.onerror = fail;"
      "    document.head.appendChild(s);"
      "  });"
      "}"
      "const n = document.createElement('script'); n.text = " + js_string(lib::util::NOTIFY_SCRIPT) + ";"
      "document.head.appendChild(n);"
      "while (typeof window.notify_close !== 'function') await new Promise((ok) => setTimeout(ok, 20));"
      "brisklet.send('ready');",
      20s);
  ASSERT_EQ(loaded, "ready") << "the web libraries did not load";
}

// Clicks the first element matching selector once it exists (up to 5 s); false
// when none came.
inline bool click_when_there(WebPage& page, const std::string& selector) {
  ui::Json done = page.value_of(
      "const sel = " + js_string(selector) + ";"
      "for (let i = 0; i < 250 && !document.querySelector(sel); i++) await new Promise((ok) => setTimeout(ok, 20));"
      "const el = document.querySelector(sel);"
      "if (el) el.click();"
      "brisklet.send(!!el);");
  return done == true;
}

}  // namespace test_support
