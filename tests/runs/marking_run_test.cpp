// The marking run against the stand-in: a pass from the mark request to the
// stored feedback, each failure of its three requests, and stops.
#include "runs/runs_fixture.hpp"
#include "support/standin/feedback_replies.hpp"

namespace runs_test {
namespace {

using standin::Fault;

class MarkingRun : public RunsTest {
 protected:
  void SetUp() override {
    RunsTest::SetUp();
    ProjectEntries done = named(entry("c", "/docs/c.pdf"));
    done.is_marked = true;
    done.data = "old";
    set_list({named(uploaded(entry("a", "/docs/a.pdf"))), named(entry("b", "/docs/b.pdf")), done,
              uploaded(entry("d", "/docs/d.pdf"))});
  }
  void press_stop() {
    ui::ScopeGuard below(g.toolbar);
    g.mark->stop.set({true});
  }
  bool idle() const { return !g.mark->busy.peek().value && !g.mark->stop.peek().value; }
  static bool marked_with(const ProjectEntries& e, const std::string& data) {
    return e.is_marked && e.is_name_saved && !e.is_uploaded && !e.is_processing && e.data == data;
  }
  // The mark requests sent for one submission.
  static std::size_t marks_of(const std::string& sid) {
    const auto marks = stand_in().received("/api/mark");
    return static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(), [&](const standin::Received& r) {
      return r.body == R"({"sub_id":")" + sid + R"("})";
    }));
  }
  // The job each status request asked about, in order.
  static std::vector<std::string> polled_jobs() {
    std::vector<std::string> out;
    for (const auto& r : stand_in().received("/api/check")) out.push_back(r.body);
    return out;
  }
  // The values entry a's item took in the footer, in order.
  static std::vector<double> footer_values(const std::string& id) {
    std::vector<double> out;
    for (const auto& map : g.footer_maps)
      if (auto it = map.find(id); it != map.end() && (out.empty() || out.back() != it->second.progress))
        out.push_back(it->second.progress);
    return out;
  }
};

// True when every fragment occurs in text, each after the one before.
bool in_order(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const auto& f : fragments) {
    at = text.find(f, at);
    if (at == std::string::npos) return false;
    at += f.size();
  }
  return true;
}

TEST_F(MarkingRun, MarksEveryIdentifiedEntryAndFindsItAgainById) {
  ui::clock::set_speedup(30);  // pauses long enough to change the list meanwhile
  start_marking();
  ASSERT_TRUE(ui::run_until([] { return stand_in().count("/api/mark") == 1; }));
  // Another writer meanwhile: a new entry in front, the last one gone.
  auto now = list_now();
  now.insert(now.begin(), entry("n", "/docs/n.pdf"));
  now.pop_back();
  set_list(now);
  ASSERT_TRUE(settle());

  auto list = list_now();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].is_new && !list[0].is_marked);
  EXPECT_TRUE(marked_with(list[1], standin::Server::default_feedback()));
  EXPECT_TRUE(marked_with(list[2], standin::Server::default_feedback()));
  EXPECT_EQ(list[3].data, "old");
  EXPECT_EQ(stand_in().count("/api/mark"), 2u);
  EXPECT_EQ(stand_in().received("/api/mark").at(1).body, R"({"sub_id":"SUB_b"})");
  EXPECT_EQ(stand_in().count("/feedback-parsed/A"), 1u);
  EXPECT_EQ(stand_in().received("/feedback-parsed/B").at(0).header("x-api-key"), std::nullopt);

  EXPECT_EQ(footer_values("ATT_a"), (std::vector<double>{30, 75, 100}));
  EXPECT_NE(std::find(g.timer_seen.begin(), g.timer_seen.end(), true), g.timer_seen.end()) << "the timer ran";
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_TRUE(g.mark->progress.peek().empty());
  EXPECT_TRUE(idle());
  EXPECT_EQ(notices(), (std::vector<std::string>{" notify_close(); ", " notify_close(); ",
                                                 notice("success", "All recent identified files have been marked")}));

  const std::string out = take_out();
  EXPECT_TRUE(in_order(out, {"Selecting /docs/a.pdf a.pdf\n",
                             "Progress set {\"ATT_a\": ProgressInfo { name: \"a.pdf\", progress: 30.0 }}\n",
                             "RESPONSE : BaseResp { code: 0, message: Some(\"JOB_", "marking SUB_a 0 msg=Some(\"JOB_",
                             "RESPONSE : BaseResp { code: 0, message: Some(\"DONE\") }\n", "Polling JOB_",
                             " code=0 msg=Some(\"DONE\")\n", "Fetching Feedback now for SUB_a\n", "fetch_feedback done\n",
                             "Feedback set. All is completed\n", "Progress removed\n", "Selecting /docs/b.pdf b.pdf\n",
                             "Progress removed\n"}))
      << out;
  EXPECT_EQ(take_err(), "");
}

TEST_F(MarkingRun, NothingToMarkEndsAtOnce) {
  set_list({uploaded(entry("d", "/docs/d.pdf"))});
  start_marking();
  ASSERT_TRUE(settle());
  EXPECT_EQ(stand_in().count("/api/mark"), 0u);
  EXPECT_EQ(notices(), std::vector<std::string>{notice("success", "All recent identified files have been marked")});
  EXPECT_TRUE(idle());
}

struct MarkCase {
  const char* name;
  const char* path;
  std::optional<standin::Reply> reply;  // a canned reply, or else the fault
  Fault fault;
  bool polled;           // the job was accepted: the timer ran and the feedback was fetched
  bool marked;           // entry a ends marked (with empty feedback)
  const char* notice;    // the start of the pass's notice call ("" for none)
  const char* err;       // the start of standard error ("" for none)
  const char* job = "";  // the job id entry a keeps
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class MarkingOutcomes : public MarkingRun, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkingOutcomes, FollowTheirPath) {
  const MarkCase& c = GetParam();
  if (c.reply) {
    stand_in().set_reply(c.path, *c.reply);
  } else {
    stand_in().fail(c.path, c.fault, 500);
  }
  start_marking();
  ASSERT_TRUE(settle());
  const auto list = list_now();
  const ProjectEntries& a = list[0];
  EXPECT_FALSE(a.is_processing);
  EXPECT_EQ(a.is_marked, c.marked);
  EXPECT_EQ(a.data, "");
  EXPECT_EQ(a.job_id, c.job);
  EXPECT_TRUE(a.is_name_saved);
  EXPECT_EQ(a.is_uploaded, !c.marked);
  EXPECT_EQ(list[1].is_marked, c.marked) << "a failure stops the run after its pass";
  EXPECT_EQ(stand_in().count("/api/check"), c.polled ? (c.marked ? 2u : 1u) : 0u);
  EXPECT_EQ(stand_in().count("/feedback-parsed/A"), c.polled ? 1u : 0u);
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_EQ(std::find(g.timer_seen.begin(), g.timer_seen.end(), true) != g.timer_seen.end(), c.polled);
  EXPECT_TRUE(g.mark->progress.peek().empty());
  EXPECT_TRUE(idle());

  const auto shown = notices();
  if (c.marked) {
    EXPECT_EQ(shown, (std::vector<std::string>{" notify_close(); ", " notify_close(); ",
                                               notice("success", "All recent identified files have been marked")}));
  } else {
    ASSERT_EQ(shown.size(), 2u) << "no notify_close after a failed pass";
    EXPECT_TRUE(shown[0].starts_with(c.notice)) << shown[0];
    EXPECT_EQ(shown[1], notice("success", "Marking process stopped"));
  }
  const std::string err = take_err();
  if (*c.err) {
    EXPECT_TRUE(err.starts_with(c.err)) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  EXPECT_NE(take_out().find("Progress removed\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkingOutcomes,
    ::testing::Values(
        MarkCase{"mark_status", "/api/mark", std::nullopt, Fault::status, false, false,
                 " notify('warning','top','right', \"Network Error occured. Marking stopped.\"); ",
                 "fetch_mark error: TransportError { cause: Status, status: 500"},
        MarkCase{"mark_malformed", "/api/mark", std::nullopt, Fault::malformed, false, false,
                 " notify('warning','top','right', \"Network Error occured. Marking stopped.\"); ",
                 "fetch_mark error: TransportError { cause: Decode"},
        MarkCase{"mark_reset", "/api/mark", std::nullopt, Fault::reset, false, false,
                 " notify('warning','top','right', \"Network Error occured. Marking stopped.\"); ",
                 "fetch_mark error: TransportError { cause: "},
        MarkCase{"mark_refused", "/api/mark", std::nullopt, Fault::refuse, false, false,
                 " notify('warning','top','right', \"Refused by stand-in\"); ", ""},
        MarkCase{"mark_refused_with_markup", "/api/mark", standin::Reply{200, R"({"code":5,"message":"<i>No</i> credit"})"},
                 Fault::refuse, false, false, " notify('warning','top','right', \"&lt;i&gt;No&lt;/i&gt; credit\"); ", ""},
        MarkCase{"mark_refused_silently", "/api/mark", standin::Reply{200, R"({"code":5})"}, Fault::refuse, false, false,
                 " notify('warning','top','right', \"An unknown error occurred.\"); ", ""},
        // A status from 400 to 499 ends the job: asking again would be refused again.
        MarkCase{"poll_status_400", "/api/check", standin::Reply{400, R"({"code":400,"message":"bad"})"}, Fault::status,
                 true, false,
                 " notify('error','top','right', \"Network error during polling: TransportError { cause: Status, "
                 "status: 400, detail: &quot;",
                 "fetch_poll error: TransportError { cause: Status, status: 400"},
        MarkCase{"poll_status_499", "/api/check", standin::Reply{499, R"({"code":499,"message":"bad"})"}, Fault::status,
                 true, false,
                 " notify('error','top','right', \"Network error during polling: TransportError { cause: Status, "
                 "status: 499",
                 "fetch_poll error: TransportError { cause: Status, status: 499"},
        MarkCase{"poll_refused", "/api/check", std::nullopt, Fault::refuse, true, false,
                 " notify('warning','top','right', \"Refused by stand-in\"); ", ""},
        MarkCase{"poll_refused_silently", "/api/check", standin::Reply{200, R"({"code":7})"}, Fault::refuse, true, false,
                 " notify('warning','top','right', \"Polling failed with an unknown error\"); ", ""},
        // A failed feedback fetch leaves the entry unmarked with its job, and stops the run.
        MarkCase{"feedback_reset", "/feedback-parsed/", std::nullopt, Fault::reset, true, false,
                 " notify('warning','top','right', \"Feedback could not be fetched. The next marking run fetches it "
                 "without marking again.\"); ",
                 "fetch_feedback error: TransportError { cause: ", "JOB_1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A status request that fails in transport, with a status from 500 to 599 or
// with a reply that does not decode leaves the paid job running at the service:
// it is asked about again after the pause until it is done. Only the first
// failure shows its notice; the run neither stops nor moves the item from 30.
struct RetryCase {
  const char* name;
  Fault fault;
  int status;
  const char* err;  // the start of each standard-error line
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class MarkingPollRetries : public MarkingRun, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(MarkingPollRetries, AskAboutTheSameJobUntilItIsDone) {
  const RetryCase& c = GetParam();
  stand_in().set_feedback("A", R"({"overall":{"total_score":7}})", "application/json");
  stand_in().fail("/api/check", c.fault, c.status);
  start_marking();
  ASSERT_TRUE(ui::run_until([] { return stand_in().count("/api/check") == 2; }));
  ui::flush();
  EXPECT_TRUE(list_now()[0].is_processing);
  EXPECT_EQ(list_now()[0].job_id, "JOB_1") << "the job is kept from its acceptance on";
  EXPECT_EQ(g.mark->progress.peek().at("ATT_a").progress, 30);
  EXPECT_TRUE(g.timer->peek().value) << "the timer stopped";
  EXPECT_FALSE(g.mark->stop.peek().value) << "a failed poll stopped the run";
  stand_in().clear("/api/check");
  ASSERT_TRUE(settle());

  const auto list = list_now();
  EXPECT_TRUE(marked_with(list[0], R"({"overall":{"total_score":7}})"));
  EXPECT_EQ(list[0].job_id, "") << "the job's feedback is stored";
  EXPECT_TRUE(marked_with(list[1], standin::Server::default_feedback())) << "the run went on";
  const auto marks = stand_in().received("/api/mark");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].body, R"({"sub_id":"SUB_a"})");
  EXPECT_EQ(marks[1].body, R"({"sub_id":"SUB_b"})");
  const auto checks = stand_in().received("/api/check");
  ASSERT_EQ(checks.size(), 4u);
  for (int i : {0, 1, 2}) EXPECT_EQ(checks[i].body, R"({"qid":"JOB_1"})") << i;
  EXPECT_EQ(footer_values("ATT_a"), (std::vector<double>{30, 75, 100}));
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_TRUE(idle());

  const auto shown = notices();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[0].starts_with(" notify('error','top','right', \"Network error during polling: TransportError {"))
      << shown[0];
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()),
            (std::vector<std::string>{" notify_close(); ", " notify_close(); ",
                                      notice("success", "All recent identified files have been marked")}));
  const std::string err = take_err();
  const std::string second = err.substr(err.find('\n') + 1);
  EXPECT_TRUE(err.starts_with(c.err)) << err;
  EXPECT_TRUE(second.starts_with(c.err)) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkingPollRetries,
    ::testing::Values(RetryCase{"status_408", Fault::status, 408, "fetch_poll error: TransportError { cause: Status, status: 408"},
                      RetryCase{"status_429", Fault::status, 429, "fetch_poll error: TransportError { cause: Status, status: 429"},
                      RetryCase{"status_500", Fault::status, 500, "fetch_poll error: TransportError { cause: Status, status: 500"},
                      RetryCase{"status_599", Fault::status, 599, "fetch_poll error: TransportError { cause: Status, status: 599"},
                      RetryCase{"malformed", Fault::malformed, 500, "fetch_poll error: TransportError { cause: Decode"},
                      RetryCase{"reset", Fault::reset, 500, "fetch_poll error: TransportError { cause: "}),
    [](const auto& info) { return std::string(info.param.name); });

// Polls that keep failing, then Stop: the pass ends as after a failed poll (the
// feedback fetched and dropped, the entry released unmarked with its job) and
// the run with it. A stop while a poll is under way waits for its end; a stop
// during the pause after a failure ends the pass at once, without another poll.
// The next run asks about the kept job and stores its feedback: the submission
// is paid for once.
struct FailingStopCase {
  const char* name;
  Fault fault;
  std::size_t polls;  // the status requests sent in all
};

void PrintTo(const FailingStopCase& c, std::ostream* os) { *os << c.name; }

class MarkingStopsWhilePollsFail : public MarkingRun, public ::testing::WithParamInterface<FailingStopCase> {};

TEST_P(MarkingStopsWhilePollsFail, EndTheRunAndReleaseTheEntry) {
  const FailingStopCase& c = GetParam();
  stand_in().fail("/api/check", c.fault, 502);
  start_marking();
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == c.polls - 1; }));
  ui::clock::set_speedup(5);  // from the last poll on: the pause after it 2 s, the rest of the pass 0.7 s
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == c.polls; }));
  ui::run_for(std::chrono::milliseconds(50));
  press_stop();
  if (c.fault == Fault::stall) {
    ui::run_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(list_now()[0].is_processing) << "the stop did not wait for the poll under way";
    stand_in().release_stalled();  // the connection goes: the poll fails
  }
  ASSERT_TRUE(settle(std::chrono::milliseconds(1500))) << "the stop waited for the pause";

  const auto list = list_now();
  EXPECT_FALSE(list[0].is_processing);
  EXPECT_FALSE(list[0].is_marked);
  EXPECT_EQ(list[0].data, "");
  EXPECT_TRUE(list[0].is_name_saved);
  EXPECT_FALSE(list[1].is_marked);
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_EQ(stand_in().count("/api/check"), c.polls);
  EXPECT_EQ(stand_in().count("/feedback-parsed/A"), 1u);
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_TRUE(g.mark->progress.peek().empty());
  EXPECT_TRUE(idle());
  const auto shown = notices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].starts_with(" notify('error','top','right', \"Network error during polling: ")) << shown[0];
  EXPECT_EQ(shown[1], notice("success", "Marking process stopped"));
  const std::string err = take_err();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(c.polls)) << err;
  EXPECT_EQ(list[0].job_id, "JOB_1");

  stand_in().clear("/api/check");
  ui::clock::set_speedup(1000);
  page_.evaluations().clear();
  start_marking();
  ASSERT_TRUE(settle());
  const auto again = list_now();
  EXPECT_TRUE(marked_with(again[0], standin::Server::default_feedback()));
  EXPECT_EQ(again[0].job_id, "");
  EXPECT_TRUE(marked_with(again[1], standin::Server::default_feedback()));
  EXPECT_EQ(marks_of("SUB_a"), 1u) << "the submission was paid for twice";
  const auto jobs = polled_jobs();
  ASSERT_GT(jobs.size(), c.polls);
  EXPECT_EQ(jobs[c.polls], R"({"qid":"JOB_1"})") << "the next run asked about another job";
  EXPECT_EQ(notices().back(), notice("success", "All recent identified files have been marked"));
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingStopsWhilePollsFail,
                         ::testing::Values(FailingStopCase{"during_the_failing_poll", Fault::stall, 1},
                                           FailingStopCase{"in_the_pause_after_a_failure", Fault::status, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop once the mark request is sent lets the pass run to its end: the job
// the service may have charged for is polled until done and its feedback
// stored; the run ends before the next entry. The stop comes while the mark
// reply is late, between two polls, or while a poll reply is late.
struct StopCase {
  const char* name;
  const char* held;  // the request whose reply is late at the stop ("": none)
  int polls;         // the job is done at this poll
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class MarkingStops : public MarkingRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(MarkingStops, LetTheJobUnderWayFinish) {
  const StopCase& c = GetParam();
  stand_in().set_polls_until_done(c.polls);
  if (*c.held) stand_in().fail(c.held, Fault::hold);
  ui::clock::set_speedup(100);  // 100 ms between polls
  start_marking();
  if (*c.held) {
    ASSERT_TRUE(ui::run_until([&] { return stand_in().held(c.held) == 1; }));
  } else {
    ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == 1; }));
  }
  press_stop();
  ui::run_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(list_now()[0].is_processing) << "the stop did not wait for the job";
  EXPECT_FALSE(idle());
  if (*c.held) stand_in().release_held(c.held);
  ASSERT_TRUE(settle());

  const auto list = list_now();
  EXPECT_TRUE(marked_with(list[0], standin::Server::default_feedback()));
  EXPECT_FALSE(list[1].is_marked) << "the run went on after the stop";
  EXPECT_FALSE(list[1].is_processing);
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_EQ(stand_in().count("/api/check"), static_cast<std::size_t>(c.polls));
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_TRUE(g.mark->progress.peek().empty());
  EXPECT_EQ(notices(), (std::vector<std::string>{" notify_close(); ", notice("success", "Marking process stopped")}));
  EXPECT_TRUE(idle());
  EXPECT_EQ(take_err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingStops,
                         ::testing::Values(StopCase{"late_mark_reply", "/api/mark", 1},
                                           StopCase{"between_polls", "", 3},
                                           StopCase{"late_poll_reply", "/api/check", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A feedback reply that is not a JSON object is no feedback, whatever its status,
// and neither is a failed fetch: the entry stays unmarked with its job and the
// run stops after the pass. The next run asks about the job and fetches the
// feedback without a new mark request. A JSON object is taken even with a 404.
class MarkingFeedbackReplies : public MarkingRun, public ::testing::WithParamInterface<standin::FeedbackReply> {};

TEST_P(MarkingFeedbackReplies, AreStoredOnlyWhenTheyAreAJsonObject) {
  const standin::FeedbackReply& c = GetParam();
  if (c.body) {
    stand_in().set_feedback("A", c.body, c.content_type, c.status);
  } else {
    stand_in().fail("/feedback-parsed/A", Fault::reset);
  }
  start_marking();
  ASSERT_TRUE(settle());
  auto list = list_now();
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_TRUE(g.mark->progress.peek().empty());
  EXPECT_TRUE(idle());
  const std::string err = take_err();
  if (c.body) {
    EXPECT_EQ(err, "") << "a reply that came is no failed fetch on the console";
  } else {
    EXPECT_TRUE(err.starts_with("fetch_feedback error: TransportError { cause: ")) << err;
  }
  if (c.taken) {
    EXPECT_TRUE(marked_with(list[0], c.body));
    EXPECT_EQ(list[0].job_id, "");
    EXPECT_TRUE(list[1].is_marked) << "the run went on";
    EXPECT_EQ(notices().back(), notice("success", "All recent identified files have been marked"));
    return;
  }
  EXPECT_FALSE(list[0].is_marked);
  EXPECT_FALSE(list[0].is_processing);
  EXPECT_TRUE(list[0].is_uploaded);
  EXPECT_EQ(list[0].data, "");
  EXPECT_EQ(list[0].job_id, "JOB_1");
  EXPECT_FALSE(list[1].is_marked) << "the run went on";
  EXPECT_EQ(notices(), (std::vector<std::string>{
                           notice("warning", "Feedback could not be fetched. The next marking run fetches it without "
                                             "marking again."),
                           notice("success", "Marking process stopped")}));

  stand_in().clear("/feedback-parsed/A");
  stand_in().set_feedback("A", R"({"overall":{"total_score":4}})", "application/json");
  start_marking();
  ASSERT_TRUE(settle());
  list = list_now();
  EXPECT_TRUE(marked_with(list[0], R"({"overall":{"total_score":4}})"));
  EXPECT_EQ(list[0].job_id, "");
  EXPECT_EQ(list[0].score, 0) << "only the row's Sync takes the score";
  EXPECT_EQ(marks_of("SUB_a"), 1u) << "the submission was paid for twice";
  EXPECT_EQ(polled_jobs().at(1), R"({"qid":"JOB_1"})");
  EXPECT_EQ(stand_in().count("/feedback-parsed/A"), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkingFeedbackReplies,
    ::testing::ValuesIn(standin::kFeedbackReplies),
    [](const auto& info) { return std::string(info.param.name); });

// The service drops a job (a status from 400 to 499, or a refusal): its id goes,
// and the next run pays for a new job.
class MarkingDroppedJobs : public MarkingRun, public ::testing::WithParamInterface<bool> {};

TEST_P(MarkingDroppedJobs, AreForgottenAndTheNextRunPaysAnew) {
  if (GetParam()) {
    stand_in().fail("/api/check", Fault::refuse);
  } else {
    stand_in().set_reply("/api/check", standin::Reply{404, R"({"code":404,"message":"no such job"})"});
  }
  start_marking();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(list_now()[0].is_marked);
  EXPECT_EQ(list_now()[0].job_id, "");

  stand_in().clear("/api/check");
  start_marking();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(marked_with(list_now()[0], standin::Server::default_feedback()));
  EXPECT_EQ(marks_of("SUB_a"), 2u);
  EXPECT_EQ(polled_jobs().at(1), R"({"qid":"JOB_2"})");
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingDroppedJobs, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "refused" : "status_404"); });

// An upload run on the same list ends while the marking run works on an entry:
// neither run takes or releases the other's entry.
TEST_F(MarkingRun, AnUploadRunEndingMeanwhileLeavesTheMarkingRunsEntryToIt) {
  stand_in().set_polls_until_done(1000000);
  set_list({named(entry("m", "/docs/m.pdf")), entry("u", document("u.pdf"))});
  start_marking();
  ASSERT_TRUE(ui::run_until([] { return stand_in().count("/api/check") >= 1; }));
  start(*g.upload, view::new_::run_batch_upload);
  ASSERT_TRUE(ui::run_until([] { return !g.upload->busy.peek().value; }));

  auto list = list_now();
  EXPECT_TRUE(list[0].is_processing) << "the upload run released the marking run's entry";
  EXPECT_TRUE(list[1].is_uploaded);
  EXPECT_FALSE(list[1].is_processing);
  auto uploads = stand_in().received("/api/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].parts.at(1).filename, "u.pdf");
  EXPECT_TRUE(g.mark->busy.peek().value);

  stand_in().set_polls_until_done(1);
  ASSERT_TRUE(settle());
  list = list_now();
  EXPECT_TRUE(marked_with(list[0], standin::Server::default_feedback()));
  EXPECT_FALSE(list[1].is_marked);
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_EQ(stand_in().received("/api/mark").at(0).body, R"({"sub_id":"SUB_m"})");
  take_out();
}

TEST_F(MarkingRun, AStopDuringTheLastPauseEndsTheRunBeforeTheNextEntry) {
  ui::clock::set_speedup(30);
  start_marking();
  ASSERT_TRUE(ui::run_until([] { return list_now()[0].is_marked; }));
  press_stop();
  ASSERT_TRUE(settle());
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_EQ(notices(), (std::vector<std::string>{" notify_close(); ", notice("success", "Marking process stopped")}));
  EXPECT_TRUE(idle());
}

}  // namespace
}  // namespace runs_test
