#include <gtest/gtest.h>

#include <functional>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "fake_page.hpp"
#include "lib/util/notify.hpp"

namespace {

TEST(Notify, EachFunctionEvaluatesTheBridgeAndOneCallWithoutReadingTheChannel) {
  struct Case {
    std::function<void()> call;
    std::string script;
  };
  const Case cases[] = {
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
  for (const auto& c : cases) {
    FakePage page;
    c.call();
    ASSERT_EQ(page.evaluations.size(), 1u);
    EXPECT_EQ(page.evaluations[0].script, std::string(lib::util::BRIDGE_SCRIPT) + c.script);
    EXPECT_FALSE(page.evaluations[0].page_end.receiver_alive());
  }
}

TEST(Notify, WithoutAPageNothingHappens) {
  ui::set_current_page(nullptr);
  lib::util::notify("success", "x");
  lib::util::alert("x");
}

}  // namespace
