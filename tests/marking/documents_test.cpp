// Adding documents: the file rules as tables, then the whole task from a button
// on the headless page, with a fake folder chooser over a temporary tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop.hpp"
#include "ui/headless/page.hpp"
#include "ui/loop.hpp"
#include "ui/render.hpp"
#include "ui/scope.hpp"
#include "view/new/documents.hpp"
#include "view/new/runs.hpp"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Extensions are compared without regard to case: pdf, jpg, docx, txt and png pass, while jpeg and
// doc do not. A name that is only an extension (".pdf") or has an empty extension ("trailing.") is
// refused, but a leading dot before a real stem (".hidden.pdf") is fine. The size limit is
// inclusive at 20971520 bytes (20 × 1024 × 1024), so one byte more is refused.
TEST(DocumentRules, ExtensionsInAnyCaseAndTheSizeLimit) {
  const std::pair<const char*, bool> names[] = {
      {"notes.PDF", true},   {"scan.JPG", true},     {"essay.docx", true},  {"a.b.TxT", true},
      {"shot.png", true},    {".hidden.pdf", true},  {"photo.jpeg", false}, {"report.doc", false},
      {".pdf", false},       {"pdf", false},         {"trailing.", false},  {"pdf.zip", false},
  };
  for (auto [name, accepted] : names) EXPECT_EQ(view::new_::accepted_extension(name), accepted) << name;
  EXPECT_TRUE(view::new_::accepted_size(0));
  EXPECT_TRUE(view::new_::accepted_size(20971520));
  EXPECT_FALSE(view::new_::accepted_size(20971521));
}

// Makes an entry that carries only a path, which is all KnownPaths looks at.
model::data::ProjectEntries at(std::string path) {
  model::data::ProjectEntries e;
  e.path = std::move(path);
  return e;
}

// A name counts as seen only when it equals a whole last path component, with case kept. So
// "port.pdf" and "z.pdf", which are text suffixes of known names, do not match. A bare path with
// no slash is its own last component. A name holding a slash never matches.
TEST(DocumentRules, SeenBeforeIsTheWholeLastComponentOfAnExistingPath) {
  const auto list = lib::util::share_entries(
      {at("/s/a/report.pdf"), at("/s/b/essay.txt"), at("/t/zz.pdf"), at("bare.pdf"), at("/u/bad\uFFFD.pdf")});
  const view::new_::KnownPaths known(list);
  const std::pair<const char*, bool> names[] = {
      {"report.pdf", true},  {"essay.txt", true},  {"zz.pdf", true},         {"bare.pdf", true},
      {"bad\uFFFD.pdf", true}, {"port.pdf", false}, {"t.pdf", false},         {"z.pdf", false},
      {"Report.pdf", false}, {"report.pd", false}, {"a/report.pdf", false},  {"essay.txt.pdf", false},
  };
  for (auto [name, seen] : names) EXPECT_EQ(known.holds_name(name), seen) << name;
  EXPECT_FALSE(view::new_::KnownPaths({}).holds_name("a.pdf"));
}

// Stands in for the system chooser. pick_folder returns whatever folder the test sets, with an
// empty value acting as a cancel, and counts its calls so press() can tell that the task has
// reached the chooser.
struct FakeDesktop : platform::Desktop {
  std::optional<fs::path> folder;
  int asked = 0;
  std::optional<fs::path> pick_folder(const std::optional<fs::path>&) override {
    ++asked;
    return folder;
  }
  std::optional<fs::path> pick_file(std::string_view, std::string_view) override { return std::nullopt; }
  platform::Status open_default(std::string_view) override { return platform::Error{"not here"}; }
};

// Counts the writes of a signal it watches.
struct WriteCounter : ui::Observer {
  int writes = 0;
  void invalidate() override { ++writes; }
};

// The list as the marking screen provides it, and a button that starts the task
// as the toolbar does.
std::optional<lib::util::SubmissionsSignal> g_list;
// The component under test. It provides the submissions list through context and copies the handle
// into g_list so tests can set and read it. Add spawns add_documents as a background task, and the
// count paragraph shows the list size once the page re-renders.
ui::Node screen() {
  auto list = ui::use_context_provider([] { return lib::util::SubmissionsSignal(); });
  g_list = list;
  return ui::el("div")
      .child(ui::el("button").on("click", [list] { ui::spawn(view::new_::add_documents(list)); }).text("Add"))
      .child(ui::el("p").attr("id", "count").text(std::to_string(list.read().size())));
}

// Sorting makes the comparison ignore the order in which the walk reports files. The test checks
// separately that "Path picked" comes first.
Lines sorted_lines(const std::string& text) {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The desktop is installed before the renderer is built, and TearDown undoes both in reverse order
// before it removes the temporary tree.
struct AddDocuments : testing::Test {
  fs::path dir;
  FakeDesktop desktop;
  ui::headless::HeadlessPage page;
  std::optional<ui::Renderer> app;
  std::shared_ptr<WriteCounter> counter = std::make_shared<WriteCounter>();

  void SetUp() override {
    char templ[] = "/tmp/brisklet-docs-XXXXXX";
    dir = mkdtemp(templ);
    platform::set_desktop(&desktop);
    app.emplace(page, ui::component(screen));
  }
  void TearDown() override {
    app.reset();
    platform::set_desktop(nullptr);
    fs::remove_all(dir);
  }

  // Writes one byte and then resizes the file, so the exact sizes around the limit are made
  // without writing 20 MB of data.
  void file(const fs::path& p, std::uintmax_t size = 10) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    fs::resize_file(p, size);
  }

  // Presses Add documents and waits for the task; the console lines it printed.
  std::pair<std::string, std::string> press() {
    {
      // Reading the list inside the guard subscribes the counter to the signal. Writes made during
      // the press then call invalidate, and the count is cleared only after the subscription is in
      // place.
      ui::ObserverGuard watch(counter.get());
      (void)g_list->read();
    }
    counter->writes = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // add_documents runs as a spawned task, so the loop is run until the chooser has been asked
    // once more. flush then drains what is still queued, so the walk, the console lines and the
    // list write are all done before the captures are read.
    const int asked = desktop.asked;
    page.click(page.by_text("Add"));
    ui::run_until([&] { return desktop.asked > asked; });
    ui::flush();
    auto out = testing::internal::GetCapturedStdout();
    return {out, testing::internal::GetCapturedStderr()};
  }
};

// Expected outcomes: big.pdf is over the limit and reported, while notes.doc and ".pdf" are
// dropped without a line. again/report.pdf matches a known name and is skipped, but port.pdf is
// added. The linked folder and the alias link are not followed, and the undecodable name is added
// and printed as empty text.
TEST_F(AddDocuments, WalksWithoutLinksAndAppendsTheNewDocumentsInOneWrite) {
  const fs::path root = dir / "class";
  g_list->set(lib::util::share_entries({at("/old/place/report.pdf")}));
  const auto before = g_list->peek();
  file(root / "a.pdf");
  file(root / "exact.PDF", 20971520);
  file(root / "big.pdf", 20971521);
  file(root / "notes.doc");
  file(root / ".pdf");
  file(root / "sub" / "b.txt");
  file(root / "sub" / "deeper" / "b.txt");
  file(root / "sub" / "deeper" / "scan.JPG");
  file(root / "again" / "report.pdf");  // seen before, in another folder
  file(root / "again" / "port.pdf");    // only a text suffix of a path seen before: added
  file(root / "bad\xff.pdf");           // a name that is not text: added, shown as ""
  file(dir / "outside" / "linked.pdf");
  fs::create_directory_symlink(dir / "outside", root / "link");
  fs::create_symlink(root / "a.pdf", root / "alias.pdf");
  desktop.folder = root;

  auto [out, err] = press();
  // All seven new entries arrive in a single write of the signal, not one write per file.
  EXPECT_EQ(counter->writes, 1);
  EXPECT_TRUE(err.empty()) << err;
  const std::string r = root.string();
  EXPECT_EQ(sorted_lines(out), sorted_lines("Path picked \"" + r + "\"\n" +
                                            "Skipped file (too large > 20MB): " + r + "/big.pdf\n" +
                                            "File picked \"a.pdf\"\nFile picked \"exact.PDF\"\n"
                                            "File picked \"b.txt\"\nFile picked \"b.txt\"\n"
                                            "File picked \"scan.JPG\"\nFile picked \"port.pdf\"\n"
                                            "File picked \"\"\n"));
  EXPECT_TRUE(out.starts_with("Path picked ")) << out;

  const auto& list = g_list->peek();
  // That is 8 = the 1 entry already there + 7 new ones. Each new entry gets an ATT_ id and a SUB_
  // id of 36 characters, is flagged only as new, and has an empty name, empty data and a score of
  // 0.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], before[0]) << "the entries that were there stay, first";
  Lines paths;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const auto& e = *list[i];
    // Strips the root prefix so the expected paths stay short. The name that is not text is stored
    // with U+FFFD in its place.
    paths.push_back(e.path.substr(r.size()));
    EXPECT_TRUE(e.id.starts_with("ATT_") && e.id.size() == 36) << e.id;
    EXPECT_TRUE(e.sid.starts_with("SUB_") && e.sid.size() == 36) << e.sid;
    EXPECT_TRUE(e.is_new);
    EXPECT_FALSE(e.is_queued || e.is_processing || e.is_uploaded || e.is_marked || e.is_name_saved ||
                 e.is_auto_name);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.data, "");
    EXPECT_EQ(e.score, 0);
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Lines{"/a.pdf", "/again/port.pdf", "/bad\uFFFD.pdf", "/exact.PDF", "/sub/b.txt",
                          "/sub/deeper/b.txt", "/sub/deeper/scan.JPG"}));
  EXPECT_EQ(page.by_id("count")->text_content(), "8");

  // The same folder again adds nothing, the name that is not text included,
  // and is still a single write.
  auto [again, again_err] = press();
  // Every candidate now matches a known name, the U+FFFD one included, because the stored path and
  // the candidate are converted the same way. Only the size skip is printed again, and the single
  // write stays even though nothing is appended.
  EXPECT_EQ(counter->writes, 1);
  EXPECT_EQ(g_list->peek().size(), 8u);
  EXPECT_EQ(sorted_lines(again),
            sorted_lines("Path picked \"" + r + "\"\nSkipped file (too large > 20MB): " + r + "/big.pdf\n"));
}

// Root reads every folder, so a press that must meet a permission runs under
// an unprivileged user while this lives.
struct Unprivileged {
  // The user is switched only when running as root. ok() is false only if root could not be left,
  // and then the test skips, because root would read the shut folder anyway.
  bool switched = false;
  Unprivileged() {
    if (::geteuid() == 0) switched = ::seteuid(65534) == 0;
  }
  ~Unprivileged() {
    if (switched) (void)::seteuid(0);
  }
  bool ok() const { return switched || ::geteuid() != 0; }
};

// mkdtemp creates the temporary folder for its owner only, so it is opened for others to let the
// unprivileged user reach the tree.
TEST_F(AddDocuments, AFileWhoseMetadataCannotBeReadIsReportedAndSkipped) {
  const fs::path root = dir / "class";
  file(root / "a.pdf");
  file(root / "shut" / "b.pdf");
  using fs::perms;
  fs::permissions(dir, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                           perms::others_exec);
  // Listed but not searched: its file is found, its metadata cannot be read.
  fs::permissions(root / "shut", perms::owner_read | perms::group_read | perms::others_read);
  desktop.folder = root;
  std::pair<std::string, std::string> lines;
  {
    Unprivileged user;
    if (!user.ok()) GTEST_SKIP() << "cannot leave the root user here";
    lines = press();
  }
  // Gives search permission back so that TearDown's remove_all can delete the folder.
  fs::permissions(root / "shut", perms::owner_all);
  const auto& [out, err] = lines;
  const std::string r = root.string();
  EXPECT_EQ(err, "Could not read metadata for " + r + "/shut/b.pdf: \"Permission denied (os error 13)\"\n");
  EXPECT_EQ(sorted_lines(out), sorted_lines("Path picked \"" + r + "\"\nFile picked \"a.pdf\"\n"));
  ASSERT_EQ(g_list->peek().size(), 1u);
  EXPECT_EQ(g_list->peek()[0]->path, r + "/a.pdf");
}

// A cancelled chooser still counts as one call, and it produces no output and no write of the
// list.
TEST_F(AddDocuments, ACancelledChooserDoesNothing) {
  desktop.folder.reset();
  auto [out, err] = press();
  EXPECT_EQ(desktop.asked, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(counter->writes, 0);
}

}  // namespace
