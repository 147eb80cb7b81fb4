// Re-marking, name saving and deleting one submission, against the stand-in service.
#include "dispatch_fixture.hpp"
#include "support/standin/feedback_replies.hpp"

namespace dispatch_test {
namespace {

using standin::Fault;

class ActionsTest : public DispatchTest {
 protected:
  // Dispatches a message and runs the main loop until the tasks it started end.
  void dispatch_and_settle(const std::string& message) {
    dispatch(message);
    ASSERT_TRUE(ui::run_until([&] { return g.marking->tasks().size() == 0; })) << "the task did not end";
    ui::flush();
  }
  std::string manual(const std::string& sid) {
    return R"({"method_name":"do_manual","payload":{"sid":")" + sid + R"("}})";
  }
  bool button_script(const std::string& sid_literal, bool disabled) {
    return evaluated(" document.getElementById('bmanual_" + sid_literal + "').disabled = " +
                     (disabled ? "true" : "false") + "; ");
  }
};

// The outcomes of a re-marking, one row per way the service answers. Every ending
// leaves nothing waiting: the timer stopped, the persistent notice closed (before
// the ending's own notice, which stays) and the button enabled again.
struct Remark {
  const char* name;
  const char* fault_path;  // "" for none
  Fault fault;
  bool feedback_stored;     // the entries got the feedback text (possibly empty)
  const char* notice;       // the ending's notice script fragment ("" for none)
  const char* err;          // a standard-error fragment ("" for none)
  int status = 500;         // of Fault::status
  const char* job = "";     // the job id the entries of the sid keep
};

class RemarkOutcomes : public ActionsTest, public ::testing::WithParamInterface<Remark> {};

TEST_P(RemarkOutcomes, FollowTheirPathAndLeaveNothingWaiting) {
  const Remark& c = GetParam();
  if (*c.fault_path) stand_in().fail(c.fault_path, c.fault, c.status);
  set_list({entry("SUB_ab12", true), entry("SUB_other", true), entry("SUB_ab12", true)});
  dispatch_and_settle(manual("SUB_ab12"));
  const std::string err = take_err();

  const auto all = scripts();
  auto first = [&](std::string_view fragment, std::size_t from = 0) {
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].find(fragment) != std::string::npos) return i;
    return all.size();
  };
  const std::size_t perm = first("notify_perm('warning','top','right', \"<img src='/assets/loading.svg'");
  const std::size_t closed = first(" notify_close(); ", perm);
  const std::string enable = " document.getElementById('bmanual_SUB_ab12').disabled = false; ";
  EXPECT_LT(first(" document.getElementById('bmanual_SUB_ab12').disabled = true; "), perm);
  ASSERT_LT(perm, all.size());
  ASSERT_LT(closed, all.size()) << "the persistent notice stays";
  EXPECT_LT(first(enable, closed), all.size()) << "the button stays disabled";
  EXPECT_EQ(first(enable), first(enable, closed)) << "enabled only at the end";
  if (*c.notice) {
    EXPECT_LT(first(c.notice, closed), all.size()) << "the ending's notice comes after the close";
  }
  EXPECT_FALSE(g.timer->peek().value);
  if (*c.err) {
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }

  const auto list = list_now();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].data, "") << "another sid is left alone";
  EXPECT_EQ(list[1].job_id, "");
  for (int i : {0, 2}) {
    EXPECT_EQ(list[i].job_id, c.job);
    if (c.feedback_stored) {
      EXPECT_EQ(list[i].data, std::string(c.fault == Fault::reset && *c.fault_path ? "" : standin::Server::default_feedback()));
    } else {
      EXPECT_EQ(list[i].data, "");
    }
    EXPECT_TRUE(list[i].is_uploaded) << "no other field changes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemarkOutcomes,
    ::testing::Values(
        Remark{"marked", "", Fault::refuse, true, "notify('success','top','right', \"Submission Marked and feedback synced\")", ""},
        Remark{"mark_refused", "/api/mark", Fault::refuse, false, "notify('warning','top','right', \"Refused by stand-in\")", ""},
        Remark{"mark_failed", "/api/mark", Fault::status, false,
               "notify('warning','top','right', \"Network Error occured. Marking stopped.\")", "fetch_mark error: "},
        Remark{"mark_reset", "/api/mark", Fault::reset, false,
               "notify('warning','top','right', \"Network Error occured. Marking stopped.\")", "fetch_mark error: "},
        // A status from 400 to 499 ends the job; one from 500 is asked again (below).
        Remark{"poll_status_404", "/api/check", Fault::status, false,
               "notify('error','top','right', \"Network error during polling: TransportError { cause: Status, status: 404",
               "fetch_poll error: TransportError { cause: Status, status: 404", 404},
        Remark{"poll_refused", "/api/check", Fault::refuse, false,
               "notify('warning','top','right', \"Refused by stand-in\")", ""},
        Remark{"feedback_failed", "/feedback-parsed/AB12", Fault::reset, false,
               "notify('warning','top','right', \"Marked again, but the feedback could not be fetched. Manual marking "
               "fetches it without marking again.\")",
               "fetch_feedback error: ", 500, "JOB_1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A feedback reply that is not a JSON object is no feedback, whatever its status,
// and neither is a failed fetch: the entries keep their feedback and score, and
// the new job. The next re-marking asks about that job, with no mark request.
class RemarkFeedbackReplies : public ActionsTest, public ::testing::WithParamInterface<standin::FeedbackReply> {
 protected:
  static ProjectEntries marked(std::string sid) {
    ProjectEntries e = entry(std::move(sid), true);
    e.is_marked = true;
    e.data = R"({"overall":{"total_score":5}})";
    e.score = 5;
    return e;
  }
  void expect_ended_with(const std::string& text) {
    EXPECT_TRUE(evaluated(text)) << text;
    EXPECT_TRUE(button_script("SUB_ab12", false));
    EXPECT_FALSE(g.timer->peek().value);
  }
};

TEST_P(RemarkFeedbackReplies, AreStoredOnlyWhenTheyAreAJsonObject) {
  const standin::FeedbackReply& c = GetParam();
  stand_in().set_polls_until_done(1);
  if (c.body) {
    stand_in().set_feedback("AB12", c.body, c.content_type, c.status);
  } else {
    stand_in().fail("/feedback-parsed/AB12", Fault::reset);
  }
  set_list({marked("SUB_ab12"), marked("SUB_ab12")});
  dispatch_and_settle(manual("SUB_ab12"));
  const std::string err = take_err();
  EXPECT_EQ(err.find("fetch_feedback error: ") != std::string::npos, !c.body) << err;
  for (const auto& e : list_now()) {
    EXPECT_EQ(e.data, c.taken ? c.body : R"({"overall":{"total_score":5}})");
    EXPECT_EQ(e.score, 5);
    EXPECT_EQ(e.job_id, c.taken ? "" : "JOB_1");
  }
  if (c.taken) {
    expect_ended_with("notify('success','top','right', \"Submission Marked and feedback synced\")");
    return;
  }
  expect_ended_with("notify('warning','top','right', \"Marked again, but the feedback could not be fetched. Manual "
                    "marking fetches it without marking again.\")");
  EXPECT_FALSE(evaluated("Submission Marked and feedback synced"));

  stand_in().clear("/feedback-parsed/AB12");
  stand_in().set_feedback("AB12", R"({"overall":{"total_score":8}})", "application/json");
  page_.evaluations().clear();
  dispatch_and_settle(manual("SUB_ab12"));
  for (const auto& e : list_now()) {
    EXPECT_EQ(e.data, R"({"overall":{"total_score":8}})");
    EXPECT_EQ(e.score, 5) << "only the row's Sync takes the score";
    EXPECT_EQ(e.job_id, "");
  }
  EXPECT_EQ(stand_in().count("/api/mark"), 1u) << "the submission was paid for twice";
  const auto checks = stand_in().received("/api/check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].body, R"({"qid":"JOB_1"})");
  expect_ended_with("notify('success','top','right', \"Submission Marked and feedback synced\")");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemarkFeedbackReplies,
    ::testing::ValuesIn(standin::kFeedbackReplies),
    [](const auto& info) { return std::string(info.param.name); });

// A held job that the service has dropped since is forgotten, and the next
// re-marking pays for a new one.
TEST_F(ActionsTest, AHeldJobTheServiceNoLongerKnowsIsForgotten) {
  ProjectEntries held = entry("SUB_ab12", true);
  held.is_marked = true;
  held.job_id = "JOB_gone";
  set_list({held});
  dispatch_and_settle(manual("SUB_ab12"));
  EXPECT_EQ(stand_in().count("/api/mark"), 0u);
  ASSERT_EQ(stand_in().count("/api/check"), 1u);
  EXPECT_EQ(stand_in().received("/api/check")[0].body, R"({"qid":"JOB_gone"})");
  EXPECT_TRUE(evaluated("notify('warning','top','right', \"Unknown job\")"));
  EXPECT_EQ(list_now()[0].job_id, "");

  dispatch_and_settle(manual("SUB_ab12"));
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_EQ(list_now()[0].data, standin::Server::default_feedback());
  EXPECT_EQ(list_now()[0].job_id, "");
}

TEST_F(ActionsTest, ASuccessfulRemarkStopsTheTimerAndClosesTheNotices) {
  set_list({entry("SUB_ab12", true)});
  dispatch_and_settle(manual("SUB_ab12"));
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_EQ(g.elapsed->peek().value, 0u);
  EXPECT_TRUE(evaluated(" notify_close(); "));
  auto marks = stand_in().received("/api/mark");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].body, R"({"sub_id":"SUB_ab12"})");
  EXPECT_EQ(marks[0].header("x-api-key"), std::string(standin::kValidKey));
}

TEST_F(ActionsTest, ASidWithAQuoteReachesTheButtonScriptsIntact) {
  const std::string sid = "SUB_a'b\\c";
  set_list({entry(sid, true)});
  dispatch_and_settle(R"({"method_name":"do_manual","payload":{"sid":"SUB_a'b\\c"}})");
  EXPECT_TRUE(button_script("SUB_a\\'b\\\\c", true));
  EXPECT_TRUE(button_script("SUB_a\\'b\\\\c", false));
}

// A re-marking waiting on a stalled job-status request. Released, the request
// is answered (or, if the connection went, fails and is sent again); a living
// re-marking ends with the job and enables its button. leave: the screen is
// left first.
class StalledRemark : public ActionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StalledRemark, EndsWithTheScreenAndOnlyThen) {
  const bool leave = GetParam();
  stand_in().fail("/api/check", Fault::stall);
  set_list({entry("SUB_ab12", true)});
  dispatch(manual("SUB_ab12"));
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == 1; }));
  if (leave) {
    g.nav->push("/tab_menu");
    ui::flush();
    ASSERT_EQ(g.marking, nullptr);
  }
  stand_in().clear("/api/check");
  stand_in().release_stalled();
  // The same time in both cases: enough for a living re-marking to finish.
  auto finished = [&] { return evaluated("Submission Marked and feedback synced"); };
  EXPECT_EQ(ui::run_until(finished, std::chrono::seconds(3)), !leave);
  EXPECT_EQ(button_script("SUB_ab12", false), !leave) << "only a living re-marking enables its button again";
}

INSTANTIATE_TEST_SUITE_P(Screen, StalledRemark, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Left" : "StillOpen"); });

// A status request that fails leaves the paid job running: it is asked about
// again until it is done, with the button disabled, the persistent notice shown
// and the timer running meanwhile; the failure's notice shows once.
class ActionsPollFailures : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    stand_in().set_polls_until_done(1);
    set_list({entry("SUB_ab12", true)});
  }
  // Still waiting for the job: nothing of an ending shown.
  void expect_waiting() {
    EXPECT_EQ(g.marking->tasks().size(), 1u);
    EXPECT_TRUE(button_script("SUB_ab12", true));
    EXPECT_FALSE(button_script("SUB_ab12", false)) << "the button was enabled";
    EXPECT_FALSE(evaluated(" notify_close(); ")) << "the persistent notice was closed";
    EXPECT_TRUE(g.timer->peek().value);
    EXPECT_EQ(count_evaluated("Network error during polling: "), 1u);
  }
  std::size_t count_evaluated(std::string_view fragment) {
    const auto all = scripts();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& s) { return s.find(fragment) != std::string::npos; }));
  }
};

TEST_F(ActionsPollFailures, AJobAskedAgainAfterAFailedPollIsStoredWhenDone) {
  stand_in().set_feedback("AB12", R"({"overall":{"total_score":9}})", "application/json");
  stand_in().fail("/api/check", Fault::reset);
  dispatch(manual("SUB_ab12"));
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") == 1; }));
  ASSERT_TRUE(ui::run_until([&] { return evaluated("Network error during polling: "); }));
  expect_waiting();
  stand_in().clear("/api/check");
  ASSERT_TRUE(ui::run_until([&] { return g.marking->tasks().size() == 0; }));
  ui::flush();

  EXPECT_EQ(list_now()[0].data, R"({"overall":{"total_score":9}})");
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  const auto checks = stand_in().received("/api/check");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].body, checks[0].body) << "another job was asked about";
  EXPECT_TRUE(evaluated("notify('success','top','right', \"Submission Marked and feedback synced\")"));
  EXPECT_TRUE(button_script("SUB_ab12", false));
  EXPECT_FALSE(g.timer->peek().value);
  EXPECT_EQ(count_evaluated("Network error during polling: "), 1u);
  const std::string err = take_err();
  EXPECT_TRUE(err.starts_with("fetch_poll error: TransportError { cause: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ActionsPollFailures, PollsThatKeepFailingEndOnlyWithTheScreen) {
  stand_in().fail("/api/check", Fault::status, 502);
  dispatch(manual("SUB_ab12"));
  // The fourth request is sent only once the third failure has been handled.
  ASSERT_TRUE(ui::run_until([&] { return stand_in().count("/api/check") >= 4; }));
  ui::flush();
  expect_waiting();
  const std::string err = take_err();
  EXPECT_TRUE(err.starts_with("fetch_poll error: TransportError { cause: Status, status: 502")) << err;
  EXPECT_GE(std::count(err.begin(), err.end(), '\n'), 3) << "one console line per failure";

  g.nav->push("/tab_menu");
  ui::flush();
  ASSERT_EQ(g.marking, nullptr);
  const std::size_t polls = stand_in().count("/api/check");
  ui::run_for(std::chrono::milliseconds(100));  // ten pauses between polls
  EXPECT_EQ(stand_in().count("/api/check"), polls) << "the re-marking outlived the screen";
  EXPECT_EQ(stand_in().count("/api/mark"), 1u);
  EXPECT_FALSE(button_script("SUB_ab12", false));
  EXPECT_EQ(count_evaluated("Network error during polling: "), 1u);
}

TEST_F(ActionsTest, SavingANameUpdatesEveryEntryOfTheSidAndKeepsTheFlags) {
  auto a = entry("SUB_n1", true);
  a.is_name_saved = true;
  set_list({a, entry("SUB_n2", true), a});
  dispatch_and_settle(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"O'Brien \"Jr\""}})");
  auto saves = stand_in().received("/api/save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].body, R"({"sub_id":"SUB_n1","name":"O'Brien \"Jr\""})");
  const auto list = list_now();
  EXPECT_EQ(list[0].name, "O'Brien \"Jr\"");
  EXPECT_EQ(list[2].name, "O'Brien \"Jr\"");
  EXPECT_EQ(list[1].name, "");
  EXPECT_TRUE(list[0].is_name_saved);
  EXPECT_TRUE(list[0].is_uploaded);
  EXPECT_TRUE(evaluated("\"Name saved and synced\""));
}

// The endings of a name save, one row per way the service answers: only a saved
// name reaches the list, and every ending says how it went.
struct NameSave {
  const char* name;
  std::optional<Fault> fault;
  int status;
  const char* notice;  // the ending's notice script fragment
  bool stderr_line;    // "fetch_save error: "
};

class NameSaveOutcomes : public ActionsTest, public ::testing::WithParamInterface<NameSave> {};

constexpr const char* kNameNotSaved = "notify('warning','top','right', \"Network Error occured. Name not saved.\")";

TEST_P(NameSaveOutcomes, KeepTheListUnlessSavedAndSaySo) {
  const NameSave& c = GetParam();
  if (c.fault) stand_in().fail("/api/save", *c.fault, c.status);
  set_list({entry("SUB_n1", true)});
  dispatch_and_settle(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"New"}})");
  EXPECT_EQ(list_now()[0].name, c.fault ? "" : "New");
  EXPECT_TRUE(evaluated(c.notice)) << c.notice;
  EXPECT_EQ(page_.evaluations().size(), 1u) << "one notice, nothing else";
  EXPECT_EQ(take_err().find("fetch_save error: ") != std::string::npos, c.stderr_line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameSaveOutcomes,
    ::testing::Values(NameSave{"saved", std::nullopt, 0, "notify('success','top','right', \"Name saved and synced\")", false},
                      NameSave{"refused", Fault::refuse, 0, "notify('warning','top','right', \"Refused by stand-in\")", false},
                      NameSave{"status_400", Fault::status, 400, kNameNotSaved, true},
                      NameSave{"status_503", Fault::status, 503, kNameNotSaved, true},
                      NameSave{"reset", Fault::reset, 0, kNameNotSaved, true},
                      NameSave{"malformed", Fault::malformed, 0, kNameNotSaved, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two names saved for one sid before the first reply came: the table takes only
// the name sent last, whichever reply comes first, and only the last one's
// ending is told: a failed earlier save it replaced shows nothing.
struct TwoSaves {
  const char* name;
  bool earlier_first;  // the earlier save's reply comes first
  bool earlier_fails, later_fails;
};

class TwoNameSaves : public ActionsTest, public ::testing::WithParamInterface<TwoSaves> {};

TEST_P(TwoNameSaves, KeepTheNameSentLast) {
  const TwoSaves& c = GetParam();
  set_list({entry("SUB_n1", true)});
  stand_in().fail("/api/save", Fault::hold);
  dispatch(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"Ann"}})");
  dispatch(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"Anne"}})");
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/save") == 2; }));
  auto tasks_left = [&](std::size_t n) { return ui::run_until([&] { return g.marking->tasks().size() == n; }); };
  // A held request is answered with the reply set when it is let go.
  auto answer = [&](const char* name, bool fails) {
    if (fails) stand_in().set_reply("/api/save", {503, R"({"code":503,"message":"down"})"});
    stand_in().release_held("/api/save", name);
  };
  answer(c.earlier_first ? "\"Ann\"" : "\"Anne\"", c.earlier_first ? c.earlier_fails : c.later_fails);
  ASSERT_TRUE(tasks_left(1));
  EXPECT_EQ(list_now()[0].name, c.earlier_first || c.later_fails ? "" : "Anne") << "a name already replaced showed";
  stand_in().clear("/api/save");
  answer(c.earlier_first ? "\"Anne\"" : "\"Ann\"", c.earlier_first ? c.later_fails : c.earlier_fails);
  ASSERT_TRUE(tasks_left(0));
  EXPECT_EQ(list_now()[0].name, c.later_fails ? "" : "Anne");
  const auto& evals = page_.evaluations();
  auto count = [&](std::string_view text) {
    return std::count_if(evals.begin(), evals.end(), [&](auto& e) { return e.script().find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("Name saved and synced"), c.later_fails ? 0 : 1) << "one success notice, for the name kept";
  EXPECT_EQ(count("Network Error occured. Name not saved."), c.later_fails ? 1 : 0)
      << "only the failure of the name sent last is told";
  EXPECT_EQ(take_err().find("fetch_save error: ") != std::string::npos, c.earlier_fails || c.later_fails);
  if (!c.earlier_fails) {
    EXPECT_NE(take_out().find("Name reply for SUB_n1 dropped: a later name was sent\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TwoNameSaves,
                         ::testing::Values(TwoSaves{"EarlierFirst", true, false, false},
                                           TwoSaves{"LaterFirst", false, false, false},
                                           TwoSaves{"EarlierFailsFirst", true, true, false},
                                           TwoSaves{"EarlierFailsLast", false, true, false},
                                           TwoSaves{"LaterFailsFirst", false, false, true},
                                           TwoSaves{"LaterFailsLast", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A confirmation that comes after its entry was removed sends nothing.
TEST_F(ActionsTest, ActionsForASidNoLongerListedSendNothing) {
  set_list({entry("SUB_here", true)});
  dispatch_and_settle(manual("SUB_gone"));
  dispatch_and_settle(R"({"method_name":"do_save_name","payload":{"sid":"SUB_gone","name":"X"}})");
  dispatch_and_settle(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_gone"}})");
  for (const char* path : {"/api/mark", "/api/save", "/api/delete"}) EXPECT_EQ(stand_in().count(path), 0u) << path;
  EXPECT_TRUE(page_.evaluations().empty()) << "no button script, no notice";
  ASSERT_EQ(list_now().size(), 1u);
}

TEST_F(ActionsTest, DeletingAsksTheServiceOnlyForEntriesItHasSeen) {
  auto marked = entry("SUB_seen", false);
  marked.is_marked = true;
  set_list({entry("SUB_new"), marked, entry("SUB_keep", true), marked});
  dispatch_and_settle(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_new"}})");
  EXPECT_EQ(stand_in().count("/api/delete"), 0u);
  ASSERT_EQ(list_now().size(), 3u);

  stand_in().fail("/api/delete", Fault::reset);  // unreachable: removed all the same, no notice
  const std::size_t evals_before = page_.evaluations().size();
  dispatch_and_settle(R"({"method_name":"do_delete_local","payload":{"sid":"SUB_seen"}})");
  EXPECT_EQ(stand_in().count("/api/delete"), 1u);
  ASSERT_EQ(list_now().size(), 1u);
  EXPECT_EQ(list_now()[0].sid, "SUB_keep");
  EXPECT_EQ(page_.evaluations().size(), evals_before);
}

}  // namespace
}  // namespace dispatch_test
