// The identify run against the stand-in: each answer of "/api/identify" and what it
// leaves in the entry, failures that stop the run, and stops.
#include "runs/runs_fixture.hpp"

namespace runs_test {
namespace {

using standin::Fault;

// Starts each test with three entries: a, uploaded and carrying an automatic name; b, uploaded;
// and c, not uploaded, which the run leaves alone.
class IdentifyRun : public RunsTest {
 protected:
  void SetUp() override {
    RunsTest::SetUp();
    // An automatic name flag that a pass must clear when the service finds none.
    ProjectEntries a = uploaded(entry("a", "/docs/a.pdf"));
    a.name = "Old";
    a.is_auto_name = true;
    set_list({a, uploaded(entry("b", "/docs/b.pdf")), entry("c", "/docs/c.pdf")});
  }
  // Sets the stop signal from inside the toolbar's scope, where the identify signals are reached.
  void press_stop() {
    ui::ScopeGuard below(g.toolbar);
    g.identify->stop.set({true});
  }
  // Idle means no run is busy and no stop is pending, so a finished run must also clear its stop
  // request.
  bool idle() const { return !g.identify->busy.peek().value && !g.identify->stop.peek().value; }
};

TEST_F(IdentifyRun, NamesEveryUploadedEntryWithTheLinesOfEachPass) {
  start_identify();
  ASSERT_TRUE(settle());
  auto list = list_now();
  // Both uploaded entries take the found name with the automatic flag, are marked saved, and lose
  // their uploaded and processing flags.
  for (int i : {0, 1}) {
    EXPECT_EQ(list[i].name, "Ada Lovelace");
    EXPECT_TRUE(list[i].is_auto_name);
    EXPECT_TRUE(list[i].is_name_saved);
    EXPECT_FALSE(list[i].is_uploaded);
    EXPECT_FALSE(list[i].is_processing);
  }
  EXPECT_FALSE(list[2].is_name_saved) << "not uploaded";
  // The request body carries the submission id built from the entry's id.
  EXPECT_EQ(stand_in().received("/api/identify").at(0).body, R"({"sub_id":"SUB_a"})");
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "All recent uploaded files have been identified")});
  EXPECT_TRUE(idle());
  EXPECT_TRUE(g.identify->progress.peek().empty());
  // During a's pass the footer shows a's attachment at 99.
  EXPECT_NE(std::find(g.footer_maps.begin(), g.footer_maps.end(), ProgressMap{{"ATT_a", {"a.pdf", 99}}}),
            g.footer_maps.end());

  // Builds the exact stdout text of one pass; the run prints a's pass, then b's, and nothing for
  // c.
  auto pass = [](const std::string& n) {
    return "Selecting /docs/" + n + ".pdf " + n + ".pdf\n" + "Progress set {\"ATT_" + n +
           "\": ProgressInfo { name: \"" + n + ".pdf\", progress: 99.0 }}\n" +
           "DEBUG: Attempting to call API with payload: {\"sub_id\":\"SUB_" + n + "\"}\n" +
           "RESPONSE : IdentResp { code: 0, message: Some(\"Found\"), result: Some(\"Ada Lovelace\"), is_found: true }\n"
           "DEBUG: fetch_ident success. Code: 0, Result data: Some(\"Ada Lovelace\")\n"
           "Progress renoved\n";
  };
  EXPECT_EQ(take_out(), pass("a") + pass("b"));
  EXPECT_EQ(take_err(), "");
}

TEST_F(IdentifyRun, NoUploadedEntryEndsAtOnce) {
  // Neither entry is uploaded, so no request goes out, yet the same success notice is shown.
  set_list({entry("c", "/docs/c.pdf"), named(entry("d", "/docs/d.pdf"))});
  start_identify();
  ASSERT_TRUE(settle());
  EXPECT_EQ(stand_in().count("/api/identify"), 0u);
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "All recent uploaded files have been identified")});
  EXPECT_TRUE(idle());
}

// One row of the outcome table: a canned reply or a fault for /api/identify, and what entry a, the
// request count, the notices and standard error should show afterwards.
struct IdentCase {
  const char* name;
  std::optional<standin::Reply> reply;  // a canned reply, or else the fault
  Fault fault;
  bool failed;       // a request error: the run stops after the first pass
  const char* name_after;  // entry a's name after its pass
  bool auto_after;
  const char* err;  // start of the standard-error text ("" for none)
};

// Names each parameter by its row in gtest's output.
void PrintTo(const IdentCase& c, std::ostream* os) { *os << c.name; }

class IdentifyOutcomes : public IdentifyRun, public ::testing::WithParamInterface<IdentCase> {};

TEST_P(IdentifyOutcomes, LeaveTheEntryAsTheReplySays) {
  const IdentCase& c = GetParam();
  if (c.reply) {
    stand_in().set_reply("/api/identify", *c.reply);
  } else {
    // Without a reply the fault is set up with status 500, which the status_500 row expects in its
    // error text.
    stand_in().fail("/api/identify", c.fault, 500);
  }
  start_identify();
  ASSERT_TRUE(settle());
  const auto list = list_now();
  const ProjectEntries& a = list[0];
  EXPECT_EQ(a.name, c.name_after);
  EXPECT_EQ(a.is_auto_name, c.auto_after);
  EXPECT_FALSE(a.is_processing);
  // A failed pass leaves a as it was, unsaved and still uploaded; any other answer saves it, with
  // a name or without one.
  EXPECT_EQ(a.is_name_saved, !c.failed);
  EXPECT_EQ(a.is_uploaded, c.failed);
  EXPECT_EQ(list[1].is_name_saved, !c.failed) << "a failure stops the run after its pass";
  // A failure stops the run after a's pass, so b is never asked about.
  EXPECT_EQ(stand_in().count("/api/identify"), c.failed ? 1u : 2u);
  EXPECT_TRUE(g.identify->progress.peek().empty());
  EXPECT_TRUE(idle());

  std::vector<std::string> expected;
  if (c.failed) {
    expected = {notice("warning", "Unexpected issue arise while identifying"), notice("success", "Identification stopped")};
  } else {
    expected = {notice("success", "All recent uploaded files have been identified")};
  }
  EXPECT_EQ(notices(), expected);
  const std::string err = take_err();
  // An empty err field means standard error must stay empty.
  if (*c.err) {
    EXPECT_TRUE(err.starts_with(c.err)) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  // Failed or not, a pass ends with this line.
  EXPECT_NE(take_out().find("Progress renoved\n"), std::string::npos) << "the pass ends with its pause";
}

// Only a code of 0 with a non-empty result renames a, and the automatic flag then follows
// is_found; every other well-formed reply keeps Old and clears the flag. A reply without is_found,
// a status error, bad JSON, the mistyped fault or a reset connection is a request error that keeps
// the flag.
INSTANTIATE_TEST_SUITE_P(
    Table, IdentifyOutcomes,
    ::testing::Values(
        IdentCase{"found_by_name_only", standin::Reply{200, R"({"code":0,"result":"Bob <Ng>","is_found":false})"},
                  Fault::refuse, false, "Bob <Ng>", false, ""},
        IdentCase{"empty_name", standin::Reply{200, R"({"code":0,"result":"","is_found":true})"}, Fault::refuse, false,
                  "Old", false, ""},
        IdentCase{"no_name", standin::Reply{200, R"({"code":0,"is_found":true})"}, Fault::refuse, false, "Old", false,
                  ""},
        IdentCase{"refused", standin::Reply{200, R"({"code":1,"message":"Not found","is_found":false})"}, Fault::refuse,
                  false, "Old", false, ""},
        IdentCase{"refused_with_a_name", standin::Reply{200, R"({"code":2,"result":"Eve","is_found":true})"},
                  Fault::refuse, false, "Old", false, ""},
        IdentCase{"missing_is_found", standin::Reply{200, R"({"code":0,"result":"Eve"})"}, Fault::refuse, true, "Old",
                  true, "fetch_ident error: TransportError { cause: Decode"},
        IdentCase{"status_500", std::nullopt, Fault::status, true, "Old", true,
                  "fetch_ident error: TransportError { cause: Status, status: 500"},
        IdentCase{"malformed", std::nullopt, Fault::malformed, true, "Old", true,
                  "fetch_ident error: TransportError { cause: Decode"},
        IdentCase{"mistyped", std::nullopt, Fault::mistyped, true, "Old", true,
                  "fetch_ident error: TransportError { cause: Decode"},
        IdentCase{"reset", std::nullopt, Fault::reset, true, "Old", true, "fetch_ident error: TransportError { cause: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyRun, AStopDuringAStalledRequestEndsTheRunAtOnce) {
  stand_in().fail("/api/identify", Fault::stall);
  start_identify();
  ASSERT_TRUE(ui::run_until([] { return stand_in().count("/api/identify") == 1; }));
  press_stop();
  ASSERT_TRUE(settle(std::chrono::milliseconds(1000))) << "the stop waited for the request";
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "Identification stopped")});
  const auto list = list_now();
  EXPECT_TRUE(list[0].is_uploaded);
  EXPECT_FALSE(list[0].is_processing);
  EXPECT_FALSE(list[0].is_name_saved);
  EXPECT_EQ(list[0].name, "Old");
  EXPECT_TRUE(list[1].is_uploaded);
  EXPECT_TRUE(g.identify->progress.peek().empty());
  EXPECT_TRUE(idle());
  EXPECT_EQ(take_err(), "");
  // Frees the connection the stall kept open so that it does not outlive the test.
  stand_in().release_stalled();
}

TEST_F(IdentifyRun, AStopDuringThePauseEndsTheRunBeforeTheNextEntry) {
  // Speeds up the clock so the pause after a pass is short; the stop is pressed once a is saved,
  // during that pause.
  ui::clock::set_speedup(30);
  start_identify();
  ASSERT_TRUE(ui::run_until([] { return list_now()[0].is_name_saved; }));
  press_stop();
  ASSERT_TRUE(settle());
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "Identification stopped")});
  EXPECT_EQ(stand_in().count("/api/identify"), 1u);
  EXPECT_TRUE(list_now()[1].is_uploaded);
  EXPECT_TRUE(g.identify->progress.peek().empty()) << "the pass removed its item before the stop test";
  EXPECT_TRUE(idle());
}

}  // namespace
}  // namespace runs_test
