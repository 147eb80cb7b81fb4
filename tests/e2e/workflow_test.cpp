// The marking workflow as a teacher starts it, in the real program against the
// stand-in: signed in with the one-time code, CREATE, a class and an assessment
// picked in the selectors, SAVE confirmed, and the project file written as plain
// JSON into the project folder. No console line ever holds the API key.
#include <gtest/gtest.h>

#include "e2e/driver.hpp"

namespace {

using namespace e2e;

void sign_in(Program& program) {
  ASSERT_TRUE(program.wait_true(button("LOGIN"), 60s)) << program.console();
  ASSERT_TRUE(program.click(button("LOGIN")));
  ASSERT_TRUE(program.fill("#emailInput", standin::kValidEmail));
  ASSERT_TRUE(program.click(button("Send OTP")));
  ASSERT_TRUE(program.fill("#otpInput", standin::kValidOtp)) << program.console();
  ASSERT_TRUE(program.click(button("Verify OTP")));
  ASSERT_TRUE(program.wait_true(button("CREATE"))) << program.console();
}

// Picks the option of a select with the pointer and the keyboard: the click opens
// its list, each Down moves one option on, Return takes it.
bool choose(Program& program, const std::string& select, const std::string& value) {
  const std::string options = css(select) + ".options";
  if (!program.wait_true(css(select)) || !program.wait_true(options + ".length > 1 && [..." + options + "].some(o => o.value === " + js_text(value) + ")"))
    return false;
  const int steps = program.js("[..." + options + "].findIndex(o => o.value === " + js_text(value) + ") - " +
                               css(select) + ".selectedIndex")
                        .get<int>();
  if (!program.click(css(select))) return false;
  std::this_thread::sleep_for(600ms);  // the list opens
  for (int i = 0; i < steps; ++i) program.key("Down");
  program.key("Return");
  return program.wait_true(css(select) + ".value === " + js_text(value), 5s);
}

TEST(WorkflowE2E, CreateChooseAClassAndAnAssessmentAndSaveTheReference) {
  standin::Server service(BRISKLET_E2E_PORT);
  Home home;
  Program program(home);
  sign_in(program);
  if (HasFatalFailure()) return;

  // The sign-in's notices sit over the tiles until they fade.
  ASSERT_TRUE(program.wait_true("!document.querySelector('[data-notify=\"container\"]')", 30s));
  ASSERT_TRUE(program.click(button("CREATE")));
  ASSERT_TRUE(choose(program, "#f_class", "CLASS_1")) << program.console();
  ASSERT_TRUE(choose(program, "#f_ass", "WORK_CLASS_1_A")) << program.console();
  program.screenshot("e2e-new-reference");
  auto asked = service.received("/api/assessment");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(Json::parse(asked.back().body), Json::parse(R"({"class_id":"CLASS_1"})"));

  ASSERT_TRUE(program.click(by_text("button", "SAVE")));
  ASSERT_TRUE(program.wait_true(exists(".swal2-confirm")));
  program.screenshot("e2e-new-reference-confirm");
  ASSERT_TRUE(program.click(css(".swal2-confirm")));

  // The project folder of a fresh configuration is the data directory.
  const fs::path file = home.data() / "Essay on CLASS_1.vxp";
  ASSERT_TRUE(wait_for([&] { return fs::exists(file); }, 20s)) << program.console();
  ASSERT_TRUE(wait_for([&] { return Json::accept(read_all(file)); }, 5s));
  const Json project = Json::parse(read_all(file));
  EXPECT_EQ(project["is_ref_saved"], true);
  EXPECT_EQ(project["name"], "Essay on CLASS_1");
  EXPECT_EQ(project["class_name"], "Class 1-2");
  EXPECT_EQ(project["id"], "WORK_CLASS_1_A");
  EXPECT_EQ(project["class_id"], "CLASS_1");
  EXPECT_EQ(project["submissions"], Json::array());
  ASSERT_TRUE(program.wait_true(body_has("No Student submissions yet. Try adding some documents.")));
  program.screenshot("e2e-new-table-empty");

  EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.err();
  EXPECT_TRUE(lines_with(program.console(), standin::kValidKey).empty()) << program.console();
}

}  // namespace
