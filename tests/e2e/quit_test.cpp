// Quit and the window's close in the real program against the stand-in: Ctrl+Q
// through the menu's accelerator and WM_DELETE_WINDOW sent as a window manager
// sends it, with a project opened from the list. With nothing unsaved either ends
// the program at once; with marks unsaved, a run under way or a Save that failed
// the page asks first: cancel keeps the window, confirm or a second Quit ends the
// program with status 0, a page that does not answer ends it too, and nothing is
// written at stop.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <iterator>

#include "e2e/driver.hpp"
#include "lib/util/store/store.hpp"
#include "model/data.hpp"
#include "model/json.hpp"

// Last: its macros (None, Status, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

using namespace e2e;
using model::data::ProjectEntries;
using model::data::ProjectFile;

const std::string kQuestion = "Want to quit? You will lose any unsaved progress.";
const std::string kNoNotice = "!document.querySelector('[data-notify=\"container\"]')";
const std::string kShown = ".swal2-popup.swal2-show";

// A stored key and a project folder with one project of one identified and one
// marked submission, written before the program starts.
class QuitE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.dir / "projects";
    fs::create_directories(folder_);
    fs::create_directories(home_.data());
    const fs::path document = home_.dir / "Ada essay.txt";
    std::ofstream(document) << "An essay.";
    model::data::AppConfig config;
    config.project_folder = folder_.string();
    config.api_key = standin::kValidKey;
    config.user_email = standin::kValidEmail;
    ASSERT_TRUE(lib::util::save_config_encrypted(home_.data(), config));

    ProjectFile project;
    project.is_ref_saved = true;
    project.name = "Term essays";
    project.class_id = "CLASS_1";
    project.id = "WORK_CLASS_1_A";
    ProjectEntries identified;
    identified.id = "ATT_q1";
    identified.sid = "SUB_q1";
    identified.is_name_saved = true;
    identified.path = document.string();
    identified.name = "Ada Lovelace";
    ProjectEntries marked = identified;
    marked.id = "ATT_q2";
    marked.sid = "SUB_q2";
    marked.is_marked = true;
    marked.data = standin::Server::default_feedback();
    project.submissions = {identified, marked};
    std::ofstream(file(), std::ios::binary) << *model::json::write_pretty(project);
    bytes_ = read_all(file());
  }

  fs::path file() const { return folder_ / "Term essays.vxp"; }

  // Signed in by the stored key, the project opened from the list and its table shown.
  void open_project(Program& program) {
    ASSERT_TRUE(program.wait_true(button("VIEW"), 60s)) << program.console();
    ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
    ASSERT_TRUE(program.click(button("VIEW")));
    const std::string item =
        "[...document.querySelectorAll('li.list-group-item')].find(e => e.textContent.includes('Term essays'))";
    ASSERT_TRUE(program.click(item)) << program.console();
    ASSERT_TRUE(answer(program, ".swal2-confirm"));
    ASSERT_TRUE(program.wait_true("document.querySelectorAll('tbody tr').length === 2")) << program.console();
  }

  // Marks the identified submission: the table then holds a mark no file holds.
  void mark(Program& program) {
    ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
    ASSERT_TRUE(program.click(css("button[title='Process queued entries']")));
    ASSERT_TRUE(wait_for([&] { return service_.count("/api/mark") == 1; }, 30s)) << program.console();
    ASSERT_TRUE(program.wait_true("document.querySelectorAll('img[title=\"Marked Submission\"]').length === 2", 60s))
        << program.console();
    ASSERT_TRUE(program.wait_true(css("button[title='Process queued entries']") + " && !" +
                                  css("button[title='Process queued entries']") + ".disabled"));
  }

  // Presses a button of the dialog that shows, once it has opened.
  static bool answer(Program& program, const std::string& button_class) {
    if (!program.wait_true(exists(kShown))) return false;
    std::this_thread::sleep_for(800ms);
    return program.click(css(kShown + " " + button_class));
  }

  // The quit question shows, with its title and text, and the host knows it does.
  static void expect_question(Program& program, std::size_t round) {
    ASSERT_TRUE(program.wait_true(exists(kShown))) << program.console();
    EXPECT_EQ(program.js("Swal.getTitle().textContent.trim()"), "Are you sure?");
    EXPECT_EQ(program.js("Swal.getHtmlContainer().textContent.trim()"), kQuestion);
    ASSERT_TRUE(wait_for([&] { return lines_with(program.out(), "quit_asked").size() >= round; }, 10s))
        << program.console();
  }

  // Cancel keeps the window: the process runs on and its page answers.
  static void cancel_keeps_the_window(Program& program, std::size_t round) {
    ASSERT_TRUE(answer(program, ".swal2-cancel"));
    ASSERT_TRUE(wait_for([&] { return lines_with(program.out(), "do_quit_cancel").size() >= round; }, 10s))
        << program.console();
    ASSERT_TRUE(program.wait_true("!" + css(".swal2-container")));
    EXPECT_EQ(kill(program.pid(), 0), 0);
    EXPECT_EQ(program.js("1 + 1"), 2) << "the page answers";
    EXPECT_EQ(program.js("document.querySelectorAll('tbody tr').length"), 2);
  }

  void expect_nothing_written() {
    EXPECT_TRUE(read_all(file()) == bytes_) << "the project file changed";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  }

  standin::Server service_{BRISKLET_E2E_PORT};
  Home home_;
  fs::path folder_;
  std::string bytes_;
};

// WM_DELETE_WINDOW, as a window manager asks a window to close.
void close_window(Program& program) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const ::Window w = std::stoul(program.window());
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
}

TEST_F(QuitE2E, NothingUnsavedEndsAtOnceByKeyAndByClose) {
  {
    Program program(home_, 1);
    open_project(program);
    if (HasFatalFailure()) return;
    EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.console();
  }
  {
    // Marked and saved: the file holds the mark, so the close asks nothing.
    Program program(home_, 2);
    open_project(program);
    mark(program);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
    ASSERT_TRUE(program.click(css("button[title='Save project']")));
    ASSERT_TRUE(program.wait_true(body_has("saved successfully"), 20s)) << program.console();
    close_window(program);
    EXPECT_EQ(program.ended(), std::optional<int>(0)) << program.console();
    auto saved = lib::util::read_project_file(file().string());
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->submissions.size(), 2u);
    EXPECT_TRUE(saved->submissions[0].is_marked);
  }
  EXPECT_TRUE(lines_with(read_all(home_.dir / "stdout-2.txt"), "quit_asked").empty());
}

TEST_F(QuitE2E, MarksUnsavedAskBeforeCtrlQAndASecondCtrlQEnds) {
  Program program(home_);
  open_project(program);
  mark(program);
  if (HasFatalFailure()) return;
  program.key("ctrl+q");
  expect_question(program, 1);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(program.screenshot("e2e-quit-question", exists(kShown)));
  cancel_keeps_the_window(program, 1);
  if (HasFatalFailure()) return;

  program.key("ctrl+q");
  expect_question(program, 2);
  if (HasFatalFailure()) return;
  EXPECT_EQ(program.quit(), std::optional<int>(0)) << "a second Quit while the question shows";
  expect_nothing_written();
}

TEST_F(QuitE2E, MarksUnsavedAskBeforeTheCloseAndItsConfirmEnds) {
  Program program(home_);
  open_project(program);
  mark(program);
  if (HasFatalFailure()) return;
  close_window(program);
  expect_question(program, 1);
  if (HasFatalFailure()) return;
  cancel_keeps_the_window(program, 1);
  if (HasFatalFailure()) return;

  close_window(program);
  expect_question(program, 2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(answer(program, ".swal2-confirm"));
  EXPECT_EQ(program.ended(), std::optional<int>(0)) << program.console();
  expect_nothing_written();
}

TEST_F(QuitE2E, ARunUnderWayAsksAndAnotherQuitEnds) {
  service_.fail("/api/mark", standin::Fault::hold);
  Program program(home_);
  open_project(program);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Process queued entries']")));
  ASSERT_TRUE(wait_for([&] { return service_.held("/api/mark") == 1; }, 30s)) << program.console();
  close_window(program);
  expect_question(program, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(program.quit(), std::optional<int>(0)) << "Ctrl+Q while the close's question shows";
  service_.release_held("/api/mark");
  expect_nothing_written();
}

TEST_F(QuitE2E, AFailedSaveLeavesTheMarksUnsaved) {
  Program program(home_);
  open_project(program);
  mark(program);
  if (HasFatalFailure()) return;
  // The project folder goes away: Save cannot write.
  const fs::path away = home_.dir / "projects-away";
  fs::rename(folder_, away);
  ASSERT_TRUE(program.wait_true(kNoNotice, 30s));
  ASSERT_TRUE(program.click(css("button[title='Save project']")));
  ASSERT_TRUE(program.wait_true(body_has("Failed to write into temp file"), 20s)) << program.console();
  program.key("ctrl+q");
  expect_question(program, 1);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(answer(program, ".swal2-confirm"));
  EXPECT_EQ(program.ended(), std::optional<int>(0)) << program.console();
  EXPECT_FALSE(fs::exists(folder_));
  fs::rename(away, folder_);
  expect_nothing_written();
}

TEST_F(QuitE2E, APageThatDoesNotAnswerCannotKeepTheWindow) {
  Program program(home_);
  open_project(program);
  mark(program);
  if (HasFatalFailure()) return;
  // The page's thread busy for good: no question can show.
  program.js("setTimeout(() => { for (;;) {} }, 0); true");
  EXPECT_EQ(program.quit(), std::optional<int>(0)) << program.console();
  EXPECT_NE(program.err().find("Failed to ask before quitting: the page does not answer"), std::string::npos)
      << program.err();
  expect_nothing_written();
}

}  // namespace
