// The upload run against the stand-in: what it takes, what it sends, how each
// answer of "/api/exist" ends a pass, and stops at each step.
#include "runs/runs_fixture.hpp"

namespace runs_test {
namespace {

using standin::Fault;

class UploadRun : public RunsTest {
 protected:
  void press_stop() {
    // The stop is set under the toolbar's scope, the same scope `start` spawns the run under.
    ui::ScopeGuard below(g.toolbar);
    g.upload->stop.set({true});
  }
  // After a run ends, both its busy and its stop signal are expected back at false; this reads
  // both without waiting for a render.
  bool idle() const { return !g.upload->busy.peek().value && !g.upload->stop.peek().value; }
};

// Of the five entries only a and d match `wants_upload`: b is uploaded and named, c waits for
// identify, and e is new but already marked as processing.
TEST_F(UploadRun, UploadsThePendingEntriesInListOrderAndConfirmsEach) {
  ProjectEntries taken = entry("e", document("e.pdf"));
  taken.is_processing = true;  // another run works on it
  set_list({entry("a", document("a.pdf", 10000)), named(uploaded(entry("b", document("b.pdf")))),
            uploaded(entry("c", document("c.pdf"))), entry("d", document("d.pdf")), taken});
  start_upload();
  ASSERT_TRUE(settle());

  auto list = list_now();
  // Indexes 0 and 3 are entries a and d, the two the run took.
  for (int i : {0, 3}) {
    EXPECT_TRUE(list[i].is_uploaded) << i;
    EXPECT_FALSE(list[i].is_new) << i;
  }
  EXPECT_FALSE(list[4].is_uploaded);
  EXPECT_TRUE(list[4].is_processing) << "the end of the run releases only its own entries";
  for (int i : {0, 1, 2, 3}) EXPECT_FALSE(list[i].is_processing) << i;
  EXPECT_TRUE(idle());
  EXPECT_TRUE(g.upload->progress.peek().empty());

  // The first part of each upload is JSON metadata built from the project set in SetUp (WORK_7,
  // CLASS_3) and the entry's own ids; the second part is the file, sent at its full size of 10000
  // bytes.
  auto uploads = stand_in().received("/api/upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].parts.at(0).content, R"({"ass_id":"WORK_7","att_id":"ATT_a","class_id":"CLASS_3","sid":"SUB_a"})");
  EXPECT_EQ(uploads[0].parts.at(1).filename, "a.pdf");
  EXPECT_EQ(uploads[0].parts.at(1).size, 10000u);
  EXPECT_EQ(uploads[1].parts.at(1).filename, "d.pdf");
  // Each upload is followed by one exist check, sent with the API key in its header.
  auto exists = stand_in().received("/api/exist");
  ASSERT_EQ(exists.size(), 2u);
  EXPECT_EQ(exists[1].body, R"({"sub_id":"SUB_d"})");
  EXPECT_EQ(exists[1].header("x-api-key"), standin::kValidKey);

  // One pass prints the service's answer, the check's result and the pause; d's pass is the same
  // text with "SUB_a" (5 characters) swapped for "SUB_d".
  const std::string pass_a =
      "RESPONSE : BaseResp { code: 0, message: Some(\"EXIST\") }\n"
      "exist check SUB_a 0 msg=Some(\"EXIST\")\n"
      "Waiting for 3 secs\n";
  std::string pass_d = pass_a;
  pass_d.replace(pass_d.find("SUB_a"), 5, "SUB_d");
  EXPECT_EQ(take_out(), pass_a + pass_d);
  EXPECT_EQ(take_err(), "");
  // Passes the service confirms add no notice of their own; only the closing summary appears.
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "All recent files have been uploaded")});

  // The footer showed the transfer by name, never above 100 percent, ending at 100.
  bool full = false;
  // `footer_maps` keeps only maps that differ from the one before, so this scan sees every
  // distinct progress state the footer rendered.
  for (const auto& map : g.footer_maps) {
    if (auto it = map.find("ATT_a"); it != map.end()) {
      EXPECT_EQ(it->second.name, "a.pdf");
      EXPECT_LE(it->second.progress, 100);
      full = full || it->second.progress == 100;
    }
  }
  EXPECT_TRUE(full);
}

// None of these four entries matches `wants_upload`, so their paths are never opened and no upload
// is sent.
TEST_F(UploadRun, NothingToUploadEndsAtOnceAndLeavesTheEntriesOfOtherRuns) {
  ProjectEntries taken = named(uploaded(entry("a", "/nowhere/a.pdf")));
  taken.is_auto_name = true;
  taken.is_processing = true;
  // Named by the teacher or marked: on the service already, not sent again.
  ProjectEntries marked = named(entry("c", "/nowhere/c.pdf"));
  marked.is_marked = true;
  set_list({taken, uploaded(entry("b", "/nowhere/b.pdf")), named(entry("t", "/nowhere/t.pdf")), marked});
  start_upload();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(list_now()[0].is_processing);
  EXPECT_EQ(stand_in().count("/api/upload"), 0u);
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "All recent files have been uploaded")});
  EXPECT_TRUE(idle());
}

// How a pass ends when the transfer or the exist check goes wrong; both entries are
// tried, neither counts as uploaded unless the service confirms it.
struct ExistCase {
  const char* name;
  const char* path;  // the endpoint that misbehaves
  Fault fault;
  int status;
  // When set, the endpoint answers with this reply, and `fault` and `status` are not used.
  std::optional<standin::Reply> reply;  // instead of a fault
  bool uploaded;
  const char* warning;   // the warning text of each pass (null for none)
  const char* out_line;  // a standard-output line of the pass ("" for none)
  const char* err;       // the start of a standard-error line ("" for none)
};

// Lets the test framework print a case by its name in failure messages.
void PrintTo(const ExistCase& c, std::ostream* os) { *os << c.name; }

class UploadOutcomes : public UploadRun, public ::testing::WithParamInterface<ExistCase> {};

TEST_P(UploadOutcomes, LeaveTheEntriesAsTheServiceSays) {
  const ExistCase& c = GetParam();
  // A reply takes precedence over a fault on the same endpoint.
  if (c.reply) {
    stand_in().set_reply(c.path, *c.reply);
  } else {
    stand_in().fail(c.path, c.fault, c.status);
  }
  set_list({entry("a", document("a.pdf")), entry("b", document("b.pdf"))});
  start_upload();
  ASSERT_TRUE(settle());
  const std::string out = take_out();
  const std::string err = take_err();

  EXPECT_EQ(stand_in().count("/api/exist"), 2u);
  for (const auto& e : list_now()) {
    EXPECT_EQ(e.is_uploaded, c.uploaded) << e.id;
    EXPECT_EQ(e.is_new, !c.uploaded) << e.id;
    EXPECT_FALSE(e.is_processing) << e.id;
  }
  std::vector<std::string> expected;
  // With a warning, each of the two passes shows it once, and the closing success notice follows
  // either way.
  if (c.warning) expected = {notice("warning", c.warning), notice("warning", c.warning)};
  expected.push_back(notice("success", "All recent files have been uploaded"));
  EXPECT_EQ(notices(), expected);
  // An empty `out_line` skips this check; the pause line below is expected in every case.
  if (*c.out_line) {
    EXPECT_NE(out.find(std::string(c.out_line) + "\n"), std::string::npos) << out;
  }
  EXPECT_NE(out.find("Waiting for 3 secs\n"), std::string::npos) << out;
  if (*c.err) {
    EXPECT_TRUE(err.starts_with(c.err)) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  EXPECT_TRUE(g.upload->progress.peek().empty());
}

// Each instance is named after its case. The markup case expects the warning HTML-escaped while
// the console line keeps the raw message. The last case fails the transfer with status 500, but
// the default exist answer confirms both entries, so they count as uploaded and no warning
// appears.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadOutcomes,
    ::testing::Values(
        ExistCase{"refused", "/api/exist", Fault::refuse, 0, {}, false, "Refused by stand-in",
                  "exist check SUB_a 1 msg=Some(\"Refused by stand-in\")", ""},
        ExistCase{"refused_with_markup", "/api/exist", Fault::refuse, 0,
                  standin::Reply{200, R"({"code":4,"message":"<b>Gone</b> & 'lost'"})"}, false,
                  "&lt;b&gt;Gone&lt;/b&gt; &amp; &#39;lost&#39;", "exist check SUB_b 4 msg=Some(\"<b>Gone</b> & 'lost'\")",
                  ""},
        ExistCase{"refused_silently", "/api/exist", Fault::refuse, 0, standin::Reply{200, R"({"code":3})"}, false, "",
                  "exist check SUB_a 3 msg=None", ""},
        ExistCase{"status_500", "/api/exist", Fault::status, 500, {}, false, "Unexpected issue arise while uploading",
                  "", "fetch_ident error: TransportError { cause: Status"},
        ExistCase{"malformed", "/api/exist", Fault::malformed, 0, {}, false, "Unexpected issue arise while uploading",
                  "", "fetch_ident error: TransportError { cause: Decode"},
        ExistCase{"mistyped", "/api/exist", Fault::mistyped, 0, {}, false, "Unexpected issue arise while uploading",
                  "", "fetch_ident error: TransportError { cause: Decode"},
        ExistCase{"reset", "/api/exist", Fault::reset, 0, {}, false, "Unexpected issue arise while uploading", "",
                  "fetch_ident error: TransportError { cause: "},
        // The run does not see a failed transfer; the exist check decides.
        ExistCase{"upload_refused_but_exists", "/api/upload", Fault::status, 500, {}, true, nullptr,
                  "exist check SUB_b 0 msg=Some(\"EXIST\")", "server responded: 500 Internal Server Error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 200000-byte file makes the transfer go out in chunks before the stalled service leaves it
// waiting.
TEST_F(UploadRun, AStopDuringAStalledTransferEndsTheRunAndTheTransfer) {
  stand_in().fail("/api/upload", Fault::stall);
  set_list({entry("a", document("a.pdf", 200000)), entry("b", document("b.pdf"))});
  start_upload();
  // Every chunk has gone out; the service never answers.
  ASSERT_TRUE(ui::run_until([] {
    auto& map = g.upload->progress.peek();
    return stand_in().count("/api/upload") == 1 && map.contains("ATT_a") && map.at("ATT_a").progress == 100;
  }));
  // After 100 ms with no answer, the run is still busy, held by the stalled transfer.
  ui::run_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(g.upload->busy.peek().value);

  press_stop();
  // The 500 ms limit shows the stop ended the run without waiting for the stalled transfer.
  ASSERT_TRUE(settle(std::chrono::milliseconds(500))) << "the stop waited for the transfer";
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "Upload stopped")});
  auto list = list_now();
  EXPECT_FALSE(list[0].is_uploaded);
  EXPECT_FALSE(list[0].is_processing);
  EXPECT_TRUE(list[1].is_new);
  // The pass was stopped before its exist check, so none was sent and a is not counted as
  // uploaded.
  EXPECT_EQ(stand_in().count("/api/exist"), 0u);
  EXPECT_EQ(stand_in().count("/api/upload"), 1u);
  // After a stop here, the last progress item stays in the map; after a normal end (first test)
  // the map is empty.
  EXPECT_EQ(g.upload->progress.peek().at("ATT_a"), (ProgressInfo{"a.pdf", 100})) << "the last item stays";
  EXPECT_TRUE(idle());
  EXPECT_EQ(take_out(), "");

  // The transfer itself was ended, not left waiting for the service.
  std::string err;
  // The transfer's error line arrives later, so standard error is gathered across polls for up to
  // 3 seconds.
  EXPECT_TRUE(ui::run_until([&] { return (err += take_err()).find("upload error: ") != std::string::npos; },
                            std::chrono::seconds(3)));
  EXPECT_EQ(err, "upload error: the transfer was stopped\n");
}

// Here the stop lands while the exist check is awaited; the pass runs to its end before the run
// stops.
TEST_F(UploadRun, AStopDuringTheExistCheckLetsThePassFinish) {
  stand_in().fail("/api/exist", Fault::stall);
  set_list({entry("a", document("a.pdf")), entry("b", document("b.pdf"))});
  start_upload();
  ASSERT_TRUE(ui::run_until([] { return stand_in().count("/api/exist") == 1; }));
  press_stop();
  ui::run_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(g.upload->busy.peek().value) << "the exist check is still awaited";
  // Releasing the stall resets the connection, so the check fails with a transport error and the
  // pass shows the upload warning.
  stand_in().release_stalled();  // the connection is then reset
  ASSERT_TRUE(settle());

  EXPECT_EQ(notices(), (std::vector<std::string>{notice("warning", "Unexpected issue arise while uploading"),
                                                 notice("success", "Upload stopped")}));
  // The pass still prints its pause line, yet b is never taken.
  EXPECT_EQ(take_out(), "Waiting for 3 secs\n");
  EXPECT_TRUE(take_err().starts_with("fetch_ident error: "));
  EXPECT_EQ(stand_in().count("/api/upload"), 1u);
  for (const auto& e : list_now()) {
    EXPECT_FALSE(e.is_uploaded);
    EXPECT_FALSE(e.is_processing);
  }
  // Unlike a stop during the transfer, this pass ends normally, so the map is cleared.
  EXPECT_TRUE(g.upload->progress.peek().empty());
  EXPECT_TRUE(idle());
}

TEST_F(UploadRun, AStopDuringThePauseEndsTheRunBeforeTheNextEntry) {
  // The 3-second pause at speedup 30 lasts 3000 / 30 = 100 ms, where SetUp's 1000 would leave only
  // 3 ms.
  ui::clock::set_speedup(30);  // a 100 ms pause, long enough to press the stop in
  set_list({entry("a", document("a.pdf")), entry("b", document("b.pdf"))});
  start_upload();
  // Once a is confirmed, the run is in its pause before the next entry.
  ASSERT_TRUE(ui::run_until([] { return list_now()[0].is_uploaded; }));
  press_stop();
  ASSERT_TRUE(settle());
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "Upload stopped")});
  // b was never sent and stays new.
  EXPECT_EQ(stand_in().count("/api/upload"), 1u);
  EXPECT_TRUE(list_now()[1].is_new);
  EXPECT_TRUE(idle());
}

}  // namespace
}  // namespace runs_test
