/*
 * Tests the notice helpers against a headless page. Each helper evaluates the bridge script
 * followed by one call, with each argument escaped for the literal it sits in, and never reads the
 * reply channel. With no current page a call is dropped rather than kept for later. While any
 * HeldNotices object lives, calls wait, and they run in their original order once the last holder
 * ends.
 */
#include <gtest/gtest.h>

#include <functional>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/notify.hpp"
#include "ui/headless/page.hpp"

namespace {

struct Case {
  std::function<void()> call;
  std::string script;
};

// The kind is a single-quoted argument and the message a double-quoted one. So in the first row
// the `"` and `\` of the message are escaped, and in the second the quote inside the kind is
// escaped. The alert's HTML sits in a template literal, so its backquotes and `${` get
// backslashes.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {[] { lib::util::notify("success", "Saved <b>/home/a \"x\"\\y</b>\nnext"); },
       " notify('success','top','right', \"Saved <b>/home/a \\\"x\\\"\\\\y</b>\\nnext\"); "},
      {[] { lib::util::notify_perm("warn'ing", "Uploading..."); },
       " notify_perm('warn\\'ing','top','right', \"Uploading...\"); "},
      {[] { lib::util::notify_close(); }, " notify_close(); "},
      {[] { lib::util::alert("<p>`${x}`</p>"); },
       "\nSwal.fire({\n"
       "  title: '<i class=\"fa-solid fa-info\" style=\"font-size: 20px\"></i> Information',\n"
       "  html: `\n<div class=\"mb-3 text-start\">\n<p>\\`\\${x}\\`</p>\n</div>\n`,\n"
       "  showCancelButton: false,\n"
       "  confirmButtonText: 'Ok',\n"
       "  customClass: { confirmButton: 'btn btn-success' },\n"
       "  heightAuto: true\n"
       "});\n"},
  };
  return all;
}

TEST(Notify, EachFunctionEvaluatesTheBridgeAndOneCallWithoutReadingTheChannel) {
  for (const auto& c : cases()) {
    ui::headless::HeadlessPage page;
    ui::set_current_page(&page);
    c.call();
    ASSERT_EQ(page.evaluations().size(), 1u);
    EXPECT_EQ(page.evaluations()[0].script(), std::string(lib::util::BRIDGE_SCRIPT) + c.script);
    // host_listening is false because the helper let its receiver go without reading it.
    EXPECT_FALSE(page.evaluations()[0].host_listening());
  }
}

TEST(Notify, WithoutAPageNothingIsEvaluatedLater) {
  ui::headless::HeadlessPage page;
  // A page object exists here, but none is registered, so the calls have nowhere to go.
  ui::set_current_page(nullptr);
  for (const auto& c : cases()) c.call();
  // A page that comes later gets none of them: nothing was kept for it.
  ui::set_current_page(&page);
  lib::util::notify_close();
  ASSERT_EQ(page.evaluations().size(), 1u);
  EXPECT_EQ(page.evaluations()[0].script(), std::string(lib::util::BRIDGE_SCRIPT) + " notify_close(); ");
}

TEST(Notify, HeldNoticesWaitForTheLastHolderAndKeepTheirOrder) {
  ui::headless::HeadlessPage page;
  ui::set_current_page(&page);
  {
    lib::util::HeldNotices outer;
    lib::util::notify("success", "first");
    {
      lib::util::HeldNotices inner;
      lib::util::notify_perm("warning", "second");
    }
    // The inner holder has ended, but the outer one still lives, so all three calls are still
    // waiting.
    lib::util::notify_close();
    EXPECT_EQ(page.evaluations().size(), 0u) << "nothing runs while a holder lives";
  }
  ASSERT_EQ(page.evaluations().size(), 3u);
  EXPECT_NE(page.evaluations()[0].script().find(" notify('success','top','right', \"first\"); "), std::string::npos);
  EXPECT_NE(page.evaluations()[1].script().find(" notify_perm('warning'"), std::string::npos);
  EXPECT_NE(page.evaluations()[2].script().find(" notify_close(); "), std::string::npos);
  lib::util::notify("info", "after");
  EXPECT_EQ(page.evaluations().size(), 4u) << "and after them, notices run at once again";
}

}  // namespace
