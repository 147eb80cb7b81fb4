// The page-message dispatcher: reading messages and payloads, and every method's
// effect on the configuration, the open project, the shared values and the route.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "dispatch_fixture.hpp"
#include "lib/util/bridge/runner.hpp"
#include "support/files.hpp"

namespace dispatch_test {
namespace {

// Reads the whole file in binary so that before-and-after comparisons see the exact bytes; a file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Texts that must change nothing, with what they report.
struct Unread {
  const char* name;
  const char* message;
  const char* err_prefix;  // standard error starts so ("" when nothing is expected there)
  const char* out_line;    // a line standard output must hold ("" for none)
};

// Runs the dispatch fixture once for each Unread row in the table below.
class UnreadMessages : public DispatchTest, public ::testing::WithParamInterface<Unread> {};

TEST_P(UnreadMessages, ReportAndChangeNothing) {
  const Unread& c = GetParam();
  // One uploaded entry, so a message that removed or cleared entries would show as a size other
  // than 1.
  set_list({entry("SUB_1", true)});
  const AppConfig before = config();
  dispatch(c.message);
  // Lets any task the message spawned run before the checks, so a late effect would still be
  // caught.
  ui::run_for(std::chrono::milliseconds(20));
  const std::string out = take_out();
  const std::string err = take_err();
  // rfind(prefix, 0) is 0 only when err starts with the prefix; with the empty prefix it is always
  // 0, so those rows accept any standard error.
  EXPECT_EQ(err.rfind(c.err_prefix, 0), 0u) << err;
  // Only rows that expect a prefix require more text after it, the reading error itself.
  if (*c.err_prefix) {
    EXPECT_GT(err.size(), std::string(c.err_prefix).size()) << "the reading error follows";
  }
  // With an empty out_line, find returns 0 and the check always passes.
  EXPECT_NE(out.find(c.out_line), std::string::npos) << out;
  EXPECT_EQ(config(), before);
  EXPECT_EQ(g.key_value->peek().value, standin::kValidKey);
  EXPECT_EQ(list_now().size(), 1u);
  EXPECT_EQ(g.nav->current(), "/tab_new");
  EXPECT_EQ(stand_in().received().size(), 0u) << "no request is made";
}

// The rows fall into three groups. Texts whose envelope cannot be read report "Valid Syscall: ".
// Names that match no method print "Unknown IPC method: " on standard output, and matching is
// case-sensitive, as Do_logout shows. Payloads that fail to read report their method's own label,
// such as "Valid API Key Payload: ".
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadMessages,
    ::testing::Values(
        Unread{"not_json", "not json at all", "Valid Syscall: ", ""},
        Unread{"no_payload", R"({"method_name":"navigate_main"})", "Valid Syscall: ", ""},
        Unread{"array_of_three", R"(["navigate_main",{},1])", "Valid Syscall: ", ""},
        Unread{"name_not_text", R"({"method_name":7,"payload":{}})", "Valid Syscall: ", ""},
        Unread{"case_differs", R"({"method_name":"Do_logout","payload":{}})", "", "Unknown IPC method: Do_logout\n"},
        Unread{"cancel_method", R"({"method_name":"do_manual_cancel","payload":{}})", "", "Unknown IPC method: do_manual_cancel\n"},
        Unread{"sid_null", R"({"method_name":"do_delete_local","payload":{"sid":null}})", "Valid delete Payload: ", ""},
        Unread{"key_missing", R"({"method_name":"save_api_key","payload":{}})", "Valid API Key Payload: ", ""},
        Unread{"key_null", R"({"method_name":"save_api_key","payload":{"api_key":null}})", "Valid API Key Payload: ", ""},
        Unread{"email_array_too_long", R"({"method_name":"save_email","payload":["a@b.c","extra"]})", "Valid Email Payload: ", ""},
        Unread{"payload_member_twice", R"({"method_name":"do_save_name","payload":{"sid":"SUB_1","sid":"SUB_2","name":"x"}})",
               "Valid save Payload: duplicate field `sid`", ""},
        Unread{"path_not_object", R"({"method_name":"do_open_project","payload":"/tmp/x.vxp"})", "Valid path Payload: ", ""},
        // The re-marking payload has no label of its own: the reading error alone.
        Unread{"manual_sid_number", R"({"method_name":"do_manual","payload":{"sid":1}})", "invalid type: ", ""}));

// The two-element array form gives the method name and the payload. In the object form, members
// may come in any order, unknown members are skipped and a null payload is accepted here.
TEST_F(DispatchTest, ArrayFormAndExtraMembersReadLikeTheObjectForm) {
  dispatch(R"(["navigate_main", {}])");
  EXPECT_EQ(g.nav->current(), "/tab_menu");
  // Goes back to the marking screen, so the second navigate_main has a move of its own to show.
  g.nav->push("/tab_new");
  ui::flush();
  dispatch(R"({"extra":[1,{"a":null}],"payload":null,"method_name":"navigate_main"})");
  EXPECT_EQ(g.nav->current(), "/tab_menu");
  // Every dispatched message is logged with "Incoming " on standard output.
  EXPECT_NE(take_out().find("Incoming "), std::string::npos);
}

TEST_F(DispatchTest, LogoutClearsTheKeyKeepsTheEmailAndShowsTheLoginScreen) {
  dispatch(R"({"method_name":"do_logout","payload":{}})");
  EXPECT_NE(take_out().find("Logged out, API key cleared.\n"), std::string::npos);
  EXPECT_EQ(config().api_key, "");
  EXPECT_EQ(config().user_email, standin::kValidEmail);
  EXPECT_EQ(g.key_value->peek().value, "");
  EXPECT_EQ(g.nav->current(), "/");
  // Reads the file back as well, so the cleared key is shown on disk as well as in the cell.
  auto stored = lib::util::load_config_encrypted(dir_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->api_key, "");
  EXPECT_EQ(stored->user_email, standin::kValidEmail);
  // The save succeeded, so no warning notification was evaluated.
  EXPECT_FALSE(evaluated("notify('warning'"));
}

// The configuration file cannot be written: each save shows its warning, the
// file keeps its bytes, and the method goes on as after a save.
struct Unwritable {
  const char* name;
  std::vector<std::string> messages;
  std::string warning;  // shown once per save of the messages
  // How many saves the messages make: the expected count of warnings and of error lines.
  int saves;
  std::string api_key;  // in the cell and the shared value afterwards
  // The route expected after the last message.
  std::string route;
};

// Lets gtest print a row by its name instead of dumping the struct's bytes.
void PrintTo(const Unwritable& c, std::ostream* os) { *os << c.name; }

class UnwritableConfig : public DispatchTest, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableConfig, WarnsAndLeavesTheFile) {
  const Unwritable& c = GetParam();
  const fs::path file = dir_ / "config.vxc";
  // Writes the configuration file once, so there are bytes that must stay the same.
  ASSERT_TRUE(lib::util::save_config_encrypted(dir_, config()));
  // With a folder standing at config.tmp, the saves below are expected to fail, and each failure
  // is checked through its warning and the unchanged file.
  support::folder_at(dir_ / "config.tmp");
  const std::string before = read_file(file);
  // Clears earlier evaluations and drains standard error, so the counts cover only these messages.
  page_.evaluations().clear();
  take_err();

  // Once a message leaves /tab_new, other_screen sets g.marking to null, so later messages are
  // dispatched from the other screen's scope.
  for (const auto& message : c.messages) dispatch(message, g.marking ? g.marking : g.other);

  // Counts only evaluations that end with this exact warning call, so other notifications are not
  // counted.
  const auto warnings = std::count_if(page_.evaluations().begin(), page_.evaluations().end(), [&](auto& e) {
    return e.script().ends_with(" notify('warning','top','right', \"" + c.warning + "\"); ");
  });
  EXPECT_EQ(warnings, c.saves);
  EXPECT_FALSE(evaluated("saved successfully"));
  EXPECT_EQ(read_file(file), before);
  const std::string err = take_err();
  EXPECT_EQ(err.find("Error writing encrypted config file: "), 0u) << err;
  // One error line per failed save. For one_time_code_login, save_email and save_api_key save and
  // navigate_main does not: 3 messages give 2 lines.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.saves) << err;
  // The method goes on after the failed save: the cell and the shared value hold the new key even
  // though the file does not.
  EXPECT_EQ(config().api_key, c.api_key);
  EXPECT_EQ(g.key_value->peek().value, c.api_key);
  EXPECT_EQ(g.nav->current(), c.route);
}

// Named by the row's name field through the generator below.
INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableConfig,
    ::testing::Values(
        Unwritable{"logout", {R"({"method_name":"do_logout","payload":{}})"},
                   "Logged out, but the API key could not be removed from this computer.", 1, "", "/"},
        Unwritable{"one_time_code_login",
                   {R"({"method_name":"save_email","payload":{"email":"t@example.org"}})",
                    R"({"method_name":"save_api_key","payload":{"api_key":"KEY_after_code"}})",
                    R"({"method_name":"navigate_main","payload":{}})"},
                   "Settings could not be saved.", 2, "KEY_after_code", "/tab_menu"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, EmailSaveWithAnEmptyFolderCompletesAndFillsTheDataDirectory) {
  // The write guard is a temporary, so the lock is released at the end of this statement, before
  // the dispatch. LockCheckingPage would fail the test if a lock were still held during an
  // evaluation.
  APP_CONFIG.get()->write()->project_folder.clear();
  // The unknown "other" member is ignored.
  dispatch(R"({"method_name":"save_email","payload":{"email":"new@example.org","other":1}})");
  EXPECT_NE(take_out().find("Saving email: new@example.org\n"), std::string::npos);
  EXPECT_EQ(config().user_email, "new@example.org");
  // An empty project folder is filled with the data directory the cells were made in.
  EXPECT_EQ(config().project_folder, dir_.string());
  auto stored = lib::util::load_config_encrypted(dir_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->user_email, "new@example.org");
  EXPECT_EQ(stored->project_folder, dir_.string());
}

TEST_F(DispatchTest, LoginThroughTheRunnerNeverPrintsTheKey) {
  // The login dialog's three answers, through the runner as the page sends them.
  const std::string new_key = "KEY_fresh_secret_42";
  // When the runner's script is evaluated, the page answers with these four messages in order and
  // then ends the evaluation.
  page_.on_eval([&](ui::headless::Evaluation& ev) {
    ev.send(R"({"method_name":"save_email","payload":{"email":"t@example.org"}})");
    ev.send(R"({"method_name":"save_api_key","payload":{"api_key":")" + new_key + R"("}})");
    // The array form with the key wrapped in an array. As the last key sent, it is the one
    // expected to be stored.
    ev.send(R"(["save_api_key",["KEY_array_form"]])");
    ev.send(R"({"method_name":"navigate_main","payload":{}})");
    ev.release();
  });
  {
    // Makes the marking screen the current scope, so the spawned task belongs to it.
    ui::ScopeGuard below(g.marking);
    ui::spawn(lib::util::eval_and_handle(" askOTP('t@example.org'); "));
  }
  // navigate_main is the last message, so reaching /tab_menu means all four were handled.
  ASSERT_TRUE(ui::run_until([&] { return g.nav->current() == "/tab_menu"; }));
  const std::string out = take_out();
  const std::string err = take_err();
  EXPECT_EQ(config().api_key, "KEY_array_form");
  EXPECT_EQ(g.key_value->peek().value, "KEY_array_form");
  EXPECT_EQ(lib::util::load_config_encrypted(dir_)->api_key, "KEY_array_form");
  EXPECT_FALSE(evaluated("notify('warning'"));
  // The key is logged only as API_KEY_MASK.
  EXPECT_NE(out.find("Saving API KEY: " + std::string(lib::util::API_KEY_MASK) + "\n"), std::string::npos) << out;
  for (const std::string& secret : {new_key, std::string("KEY_array_form")}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
  }
}

TEST_F(DispatchTest, DamagedKeyMessagesNeverShowTheKey) {
  // Each would once have shown the key: quoted by the reader's error, or
  // masked at the method's name instead of the value. The fixture's tear-down
  // scans every line for it too.
  const std::string key = standin::kValidKey;
  // Each text holds the key inside a damaged message: a bad escape, a raw newline, text after the
  // string, a cut-off message, an array value, a repeated member, an array payload and leading
  // extra bytes.
  const std::string texts[] = {
      R"({"method_name":"save_api_key","payload":{"api_key":")" + key + R"(\x"}})",
      "{\"method_name\":\"save_api_key\",\"payload\":{\"api_key\":\"" + key + "\nrest\"}}",
      R"({"method_name":"save_api_key","payload":{"api_key":")" + key + R"("tail}})",
      R"({"method_name":"save_api_key","payload":{"api_key":")" + key,
      R"({"method_name":"save_api_key","payload":{"api_key":[")" + key + R"("]}})",
      R"({"method_name":"save_api_key","payload":{"api_key":")" + key + R"(","api_key":"x"}})",
      R"({"method_name":"save_api_key","payload":[")" + key + R"(",1]})",
      "\xEF\xBB\xBF" R"({"method_name":"save_api_key","payload":{"api_key":")" + key + R"("}})",
  };
  page_.on_eval([&](ui::headless::Evaluation& ev) {
    for (const auto& text : texts) ev.send(text);
    ev.release();
  });
  {
    ui::ScopeGuard below(g.marking);
    ui::spawn(lib::util::eval_and_handle(" askOTP('t@example.org'); "));
  }
  // The runner's task ends once the evaluation is released and every answer has been handled.
  ASSERT_TRUE(ui::run_until([&] { return g.marking->tasks().size() == 0; }));
  const std::string out = take_out();
  const std::string err = take_err();
  EXPECT_EQ(out.find(key), std::string::npos) << out;
  EXPECT_EQ(err.find(key), std::string::npos) << err;
  // Every text was received and refused, with a reason on standard error.
  std::size_t received = 0;
  // Counts the "Received: " lines; starting the next search at at + 1 moves past the match just
  // found.
  for (std::size_t at = out.find("Received: "); at != std::string::npos; at = out.find("Received: ", at + 1)) ++received;
  EXPECT_EQ(received, std::size(texts));
  // One reason line on standard error per text: 8 in all.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(std::size(texts))) << err;
  EXPECT_EQ(config().api_key, key) << "nothing was saved";
}

TEST_F(DispatchTest, ReferenceConfirmationWritesPlainJsonThenMarksTheReferenceSaved) {
  // The slash in the name cannot go into a file name: "Essay 1/2" is written as "Essay 1_2.vxp".
  APP_PROJECT.get()->write()->name = "Essay 1/2";
  dispatch(R"({"method_name":"do_save_project","payload":{}})");
  dispatch(R"({"method_name":"do_save_project_ok","payload":{}})");
  const std::string out = take_out();
  const fs::path file = dir_ / "projects" / "Essay 1_2.vxp";
  ASSERT_TRUE(fs::is_regular_file(file));
  const std::string text = read_file(file);
  // A first byte of '{' shows that the file was written as plain JSON and not encrypted.
  ASSERT_EQ(text.front(), '{') << "plain JSON";
  auto saved = model::json::read<ProjectFile>(text);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->is_ref_saved);
  EXPECT_TRUE(APP_PROJECT.get()->read()->is_ref_saved);
  EXPECT_TRUE(g.ref_saved->peek().value);
  // The lines in their order, each after the one before.
  std::size_t at = 0;
  // at is set to the start of each match, so every line is searched for only from where the one
  // before it was found.
  for (const char* line : {"do_save_project called\n", "call_save_project called\n", "Modify values \"",
                           "Before Extract\n", "Extracting Project ProjectFile { is_ref_saved: true",
                           "Project Saved\n", "SAVE PROJECT > OK\n"}) {
    auto found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
}

// The file of the stem holds another project: the confirmation leaves it as it
// is and writes the first free name. A project opened from a copy renamed by
// hand is written back to that copy instead.
TEST_F(DispatchTest, AConfirmationNeverReplacesAnotherProjectsFile) {
  const fs::path folder = dir_ / "projects";
  const fs::path theirs = folder / "Essay 1.vxp";
  ProjectFile other;
  other.is_ref_saved = true;
  other.name = "Essay 1";
  other.class_id = "CLASS_9A";
  other.submissions = {entry("x")};
  // A project of class 9A under the same name, written before the current project is confirmed.
  const std::string other_bytes = *model::json::write_pretty(other);
  std::ofstream(theirs, std::ios::binary) << other_bytes;
  const std::string refused = "holds another project. Nothing was written.";

  APP_PROJECT.get()->write()->name = "Essay 1";
  APP_PROJECT.get()->write()->class_id = "CLASS_9B";
  dispatch(R"({"method_name":"do_save_project","payload":{}})");
  // Byte-equal: the other project's file was not rewritten at all.
  EXPECT_TRUE(read_file(theirs) == other_bytes);
  // The first free name adds " (2)" to the stem.
  const fs::path second = folder / "Essay 1 (2).vxp";
  EXPECT_TRUE(evaluated("Project <b>" + second.string() + "</b> saved successfully"));
  EXPECT_FALSE(evaluated(refused));
  auto confirmed = model::json::read<ProjectFile>(read_file(second));
  ASSERT_TRUE(confirmed) << confirmed.error();
  EXPECT_EQ(confirmed->class_id, "CLASS_9B");
  EXPECT_TRUE(confirmed->is_ref_saved);
  EXPECT_TRUE(APP_PROJECT.get()->read()->is_ref_saved);
  EXPECT_TRUE(g.ref_saved->peek().value);
  // Reset so the second confirmation must set the flag again.
  g.ref_saved->set({false});

  // 9B's project, opened from its copy: its confirmation writes the copy.
  ProjectFile mine = other;
  // The same name as the 9A project but with its own class and id, and not yet saved.
  mine.is_ref_saved = false;
  mine.class_id = "CLASS_9B";
  mine.id = "WORK_9B";
  const fs::path copy = folder / "Essay 1 (9B).vxp";
  std::ofstream(copy, std::ios::binary) << *model::json::write_pretty(mine);
  // The open is dispatched from the project list, reached here through /tab_edit, as the project
  // list's dialog would send it.
  g.nav->push("/tab_edit");
  ui::flush();
  dispatch(R"({"method_name":"do_open_project","payload":{"path":")" + copy.string() + R"("}})", g.other);
  ASSERT_EQ(g.nav->current(), "/tab_new");
  // Only the second confirmation's evaluations stay, for evaluated() to search.
  page_.evaluations().clear();
  dispatch(R"({"method_name":"do_save_project","payload":{}})");
  EXPECT_TRUE(evaluated("Project <b>" + copy.string() + "</b> saved successfully"));
  EXPECT_FALSE(evaluated(refused));
  EXPECT_TRUE(read_file(theirs) == other_bytes);
  auto written = model::json::read<ProjectFile>(read_file(copy));
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->is_ref_saved);
  EXPECT_EQ(written->id, "WORK_9B");
  EXPECT_TRUE(g.ref_saved->peek().value);
  // The free name now belongs to the first confirmed project, not to the copy's.
  EXPECT_EQ(read_file(second).find("WORK_9B"), std::string::npos) << "the free name is another project's now";
}

// A confirmation that writes nothing (here the project folder is a file) is
// not one: both flags go back to false, with the write's warning alone.
TEST_F(DispatchTest, AConfirmationThatWritesNothingLeavesTheReferenceUnsaved) {
  const fs::path folder = dir_ / "projects";
  fs::remove_all(folder);
  // A plain file where the projects folder should be, so the project cannot be written.
  std::ofstream(folder) << "not a folder";
  dispatch(R"({"method_name":"do_save_project","payload":{}})");
  EXPECT_TRUE(evaluated("Failed to write into temp file"));
  EXPECT_FALSE(evaluated("saved successfully"));
  EXPECT_FALSE(APP_PROJECT.get()->read()->is_ref_saved);
  EXPECT_FALSE(g.ref_saved->peek().value);
  // "Project Saved" is still printed even though nothing was written.
  EXPECT_NE(take_out().find("Project Saved\n"), std::string::npos);
}

TEST_F(DispatchTest, BackToTheMenuClearsTheReferenceFlags) {
  APP_PROJECT.get()->write()->is_ref_saved = true;
  g.ref_saved->set({true});
  // Copies taken while the marking screen is shown; they are read after the route has moved to
  // /tab_menu.
  auto class_picked = *g.class_picked;
  auto ref_saved = *g.ref_saved;
  dispatch(R"({"method_name":"do_back_project","payload":{}})");
  EXPECT_NE(take_out().find("do_back_project called\n"), std::string::npos);
  EXPECT_FALSE(APP_PROJECT.get()->read()->is_ref_saved);
  EXPECT_FALSE(class_picked.peek().value);
  EXPECT_FALSE(ref_saved.peek().value);
  EXPECT_EQ(g.nav->current(), "/tab_menu");
}

TEST_F(DispatchTest, OpeningAProjectIgnoresMembersThePayloadDoesNotDefine) {
  ProjectFile project;
  project.name = "Opened";
  project.is_ref_saved = true;
  // Saved encrypted, so the open has to go through decryption.
  lib::util::save_project_encrypt(dir_ / "projects", project, /*encrypt=*/true);
  const std::string path = (dir_ / "projects" / "Opened.vxp").string();
  // The project list's dialog answers: the open leads from there to the marking screen.
  g.nav->push("/tab_edit");
  ui::flush();
  ASSERT_NE(g.other, nullptr);
  // The unknown "why" member is ignored.
  dispatch(R"({"method_name":"do_open_project","payload":{"path":")" + path + R"(","why":"extra"}})", g.other);
  EXPECT_EQ(APP_PROJECT.get()->read()->id, project.id);
  // The opened path is handed to the marking screen through the shared file_open value.
  EXPECT_EQ(g.file_open->peek().value, path);
  EXPECT_EQ(g.nav->current(), "/tab_new");
}

// A file that cannot be opened changes nothing: the user stays on the project
// list, the open project stays, and no path is left for the marking screen to
// pair with that earlier project.
TEST_F(DispatchTest, AnUnreadableProjectLeavesTheUserOnTheProjectList) {
  const std::string id_before = APP_PROJECT.get()->read()->id;
  // A file too short to hold the encrypted project's nonce.
  std::ofstream(dir_ / "projects" / "short.vxp") << "{\"x\": 1}";
  struct Case {
    const char* file;
    const char* err;
  } cases[] = {{"missing.vxp", "Encrypted project not found. Creating a blank one at: \""},
               {"short.vxp", "Project file too short to contain nonce\n"}};
  for (const auto& c : cases) {
    // Each case starts from the project list, where the open is dispatched.
    g.nav->push("/tab_edit");
    ui::flush();
    ASSERT_NE(g.other, nullptr);
    const std::string path = (dir_ / "projects" / c.file).string();
    // The missing file's message speaks of creating a blank project, yet the checks below require
    // that nothing changes.
    dispatch(R"({"method_name":"do_open_project","payload":{"path":")" + path + R"("}})", g.other);
    ui::flush();
    EXPECT_EQ(APP_PROJECT.get()->read()->id, id_before) << c.file;
    EXPECT_EQ(g.file_open->peek().value, "") << c.file;
    EXPECT_EQ(g.nav->current(), "/tab_edit") << c.file;
    EXPECT_NE(take_err().find(c.err), std::string::npos) << c.file;
  }
}

}  // namespace
}  // namespace dispatch_test
