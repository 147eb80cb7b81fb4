// Re-marking, name saving and deleting one submission, against the stand-in service.
#include "dispatch_fixture.hpp"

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
};

class RemarkOutcomes : public ActionsTest, public ::testing::WithParamInterface<Remark> {};

TEST_P(RemarkOutcomes, FollowTheirPathAndLeaveNothingWaiting) {
  const Remark& c = GetParam();
  if (*c.fault_path) stand_in().fail(c.fault_path, c.fault, 500);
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
  for (int i : {0, 2}) {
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
        Remark{"poll_failed", "/api/check", Fault::status, false,
               "notify('error','top','right', \"Network error during polling: ", "fetch_poll error: "},
        Remark{"poll_refused", "/api/check", Fault::refuse, false,
               "notify('warning','top','right', \"Refused by stand-in\")", ""},
        Remark{"feedback_failed", "/feedback-parsed/AB12", Fault::reset, true,
               "notify('success','top','right', \"Submission Marked and feedback synced\")", "fetch_feedback error: "}),
    [](const auto& info) { return std::string(info.param.name); });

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
// is answered (or, if the connection went, fails); either way a living
// re-marking ends with a notice and enables its button. leave: the screen is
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
  auto finished = [&] {
    return evaluated("Submission Marked and feedback synced") || evaluated("Network error during polling: ");
  };
  EXPECT_EQ(ui::run_until(finished, std::chrono::seconds(3)), !leave);
  EXPECT_EQ(button_script("SUB_ab12", false), !leave) << "only a living re-marking enables its button again";
}

INSTANTIATE_TEST_SUITE_P(Screen, StalledRemark, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Left" : "StillOpen"); });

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

TEST_F(ActionsTest, ARefusedOrFailedNameSaveLeavesTheListAsItWas) {
  set_list({entry("SUB_n1", true)});
  const std::string msg = R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"New"}})";
  stand_in().fail("/api/save", Fault::refuse);
  dispatch_and_settle(msg);
  EXPECT_TRUE(evaluated("notify('warning','top','right', \"Refused by stand-in\")"));
  EXPECT_EQ(list_now()[0].name, "");
  stand_in().fail("/api/save", Fault::status, 503);
  dispatch_and_settle(msg);
  EXPECT_NE(take_err().find("fetch_save error: "), std::string::npos);
  EXPECT_EQ(list_now()[0].name, "");
}

// Two names saved for one sid before the first reply came: the table takes only
// the name sent last, whichever reply comes first.
class TwoNameSaves : public ActionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoNameSaves, KeepTheNameSentLast) {
  const bool earlier_first = GetParam();
  set_list({entry("SUB_n1", true)});
  stand_in().fail("/api/save", Fault::hold);
  dispatch(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"Ann"}})");
  dispatch(R"({"method_name":"do_save_name","payload":{"sid":"SUB_n1","name":"Anne"}})");
  ASSERT_TRUE(ui::run_until([&] { return stand_in().held("/api/save") == 2; }));
  auto tasks_left = [&](std::size_t n) { return ui::run_until([&] { return g.marking->tasks().size() == n; }); };
  stand_in().release_held("/api/save", earlier_first ? "\"Ann\"" : "\"Anne\"");
  ASSERT_TRUE(tasks_left(1));
  EXPECT_EQ(list_now()[0].name, earlier_first ? "" : "Anne") << "a name already replaced showed";
  stand_in().release_held("/api/save", earlier_first ? "\"Anne\"" : "\"Ann\"");
  ASSERT_TRUE(tasks_left(0));
  EXPECT_EQ(list_now()[0].name, "Anne");
  EXPECT_NE(take_out().find("Name reply for SUB_n1 dropped: a later name was sent\n"), std::string::npos);
  const auto& evals = page_.evaluations();
  EXPECT_EQ(std::count_if(evals.begin(), evals.end(),
                          [](auto& e) { return e.script().find("Name saved and synced") != std::string::npos; }),
            1)
      << "one success notice, for the name kept";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TwoNameSaves, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "EarlierFirst" : "LaterFirst"; });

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
