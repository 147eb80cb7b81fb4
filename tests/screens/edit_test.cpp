// The project list: the extension rule, the sort, the rows and their dialog, and
// Open from a custom location.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/escape.hpp"
#include "model/json.hpp"
#include "platform/crypto.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "support/files.hpp"
#include "platform/escape.hpp"
#include "screens/screen_fixture.hpp"
#include "view/edit.hpp"

namespace screen_test {
namespace {

using view::edit::FileItem;

// The cases set the edges of the rule: ".vxp" and a bare "vxp" are refused while "..vxp" is
// accepted, anything after vxp or a longer or shorter extension is refused, and a multi-byte
// letter inside the extension does not match.
TEST(ProjectName, ExtensionVxpInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"a.vxp", true},  {"b.VXP", true},   {"c.Vxp", true},    {"Term 1.final.vxp", true}, {"..vxp", true},
      {"d.vxp.bak", false}, {"vxp", false}, {".vxp", false},   {"e.vxpx", false},          {"f.vx", false},
      {"g.", false},    {"h.v\xC3\xA9p", false},
  };
  for (const auto& [name, listed] : cases) EXPECT_EQ(view::edit::is_project_name(name), listed) << name;
}

// newest_first sorts by key, largest first, and is stable: keys 5,7,5,0,7,5 for n0..n5 give the 7s
// as n1,n4, then the 5s as n0,n2,n5, then n3.
TEST(ProjectSort, LargestKeyFirstAndEqualKeysKeepTheirOrder) {
  std::vector<view::edit::KeyedItem> keyed;
  const unsigned keys[] = {5, 7, 5, 0, 7, 5};
  for (unsigned i = 0; i < 6; ++i) keyed.push_back({keys[i], FileItem{"n" + std::to_string(i), {}}});
  std::vector<std::string> names;
  for (const auto& item : view::edit::newest_first(keyed)) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "n4", "n0", "n2", "n5", "n3"}));
}

// sort_key is milliseconds since the epoch as an unsigned 128-bit value: the birth time when one
// can be read, otherwise the modification time, and 0 when the metadata cannot be read.
TEST(ProjectSort, BirthTimeElseModificationTimeElseZero) {
  char tmpl[] = "/tmp/brisklet-sortkey-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path file = dir / "old.vxp";
  std::ofstream(file) << "{}";
  // The current time in milliseconds, in the key's own type so that the comparisons below do not
  // narrow.
  const auto now_ms = static_cast<unsigned __int128>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Modified in 2000 (946684800 s and 0.5 s), made just now.
  const struct timespec times[2] = {{946684800, 500000000}, {946684800, 500000000}};
  // utimensat sets only the access and modification times, so the birth time stays at the moment
  // the file was made.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct statx st {};
  // The test asks statx itself whether this filesystem reports a birth time and picks the expected
  // branch from the returned mask.
  ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &st), 0);
  const auto key = view::edit::sort_key(file);
  if (st.stx_mask & STATX_BTIME) {
    // A birth time from just now: at most one second after now_ms and at most one minute before
    // it.
    EXPECT_LE(key, now_ms + 1000);
    EXPECT_GE(key + 60000, now_ms) << "the birth time, not the modification time";
  } else {
    // 946684800 s plus 0.5 s gives 946684800500 ms, so the part below one second is kept.
    EXPECT_EQ(key, static_cast<unsigned __int128>(946684800500));
  }
  fs::create_symlink(dir / "nowhere", dir / "dangling.vxp");
  // A link to a missing target gives 0, which shows the metadata comes from the target and not
  // from the link itself.
  EXPECT_EQ(view::edit::sort_key(dir / "dangling.vxp"), 0u) << "metadata is read through the link";
  EXPECT_EQ(view::edit::sort_key(dir / "missing.vxp"), 0u);
  fs::remove_all(dir);
}

TEST(QuotedPath, EscapesWhatWouldEndOrBendTheLiteral) {
  EXPECT_EQ(platform::js_string_literal("/home/ana/Term 1.vxp"), "\"/home/ana/Term 1.vxp\"");
  EXPECT_EQ(platform::js_string_literal("/a'b\"c\\d"), "\"/a\\'b\\\"c\\\\d\"");
  EXPECT_EQ(platform::js_string_literal("a\nb\r\x01\x7f"), "\"a\\u000Ab\\u000D\\u0001\\u007F\"");
  EXPECT_EQ(platform::js_string_literal("\xE2\x80\xA8\xE2\x80\xA9"), "\"\\u2028\\u2029\"");
  EXPECT_EQ(platform::js_string_literal("caf\xC3\xA9/\xE6\x97\xA5.vxp"), "\"caf\xC3\xA9/\xE6\x97\xA5.vxp\"");
}

class Edit : public ScreenTest {
 protected:
  fs::path projects() const { return dir_ / "projects"; }
  // After each file, 15 ms of the UI loop pass so the birth times differ and the newest-first
  // order is fixed.
  void touch(const std::string& name) {
    std::ofstream(projects() / name) << "{}";
    ui::run_for(std::chrono::milliseconds(15));  // birth times a little apart
  }
  // Project rows are li elements with class list-group-item, and their text is the row label.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (auto* li : page_.find_all([](const auto& n) { return n.tag() == "li" && n.attr("class") == "list-group-item"; }))
      out.push_back(li->text_content());
    return out;
  }
};

TEST_F(Edit, ListsTheProjectFilesOfTheFolderNewestFirst) {
  for (const char* name : {"a.vxp", "d.vxp.bak", "b.VXP", "vxp", ".vxp", "notes.txt", "Term 1.final.vxp", "c.Vxp"})
    touch(name);
  // The directory is listed like the files, and because it is made last it sorts first.
  fs::create_directory(projects() / "folder.vxp");  // the kind does not matter
  mount("/tab_edit");
  EXPECT_EQ(need_text("Project Files").tag(), "h1");
  EXPECT_EQ(page_.by_tag("h4").at(0)->text_content(), projects().string());
  // The labels drop the extension, and the newest file comes first: the accepted files appear in
  // the reverse of their creation order, and d.vxp.bak, vxp, .vxp and notes.txt are left out.
  EXPECT_EQ(rows(), (std::vector<std::string>{"folder", "c", "Term 1.final", "b", "a"}));
}

// An empty folder setting and a missing folder both give no rows; the heading is checked only when
// a folder is set.
TEST_F(Edit, NoFolderOrAnUnreadableOneShowsAnEmptyList) {
  for (std::string folder : {std::string(), (dir_ / "missing").string()}) {
    SCOPED_TRACE(folder);
    AppConfig config = config_with_folder();
    config.project_folder = folder;
    mount("/tab_edit", config);
    if (!folder.empty()) {
      EXPECT_EQ(page_.by_tag("h4").at(0)->text_content(), folder);
    }
    EXPECT_TRUE(rows().empty());
    unmount();
  }
}

TEST_F(Edit, AClickAsksWithTheQuotedPathAndTheAnswerOpensTheProject) {
  ProjectFile project;
  // The name has an apostrophe, double quotes and a backslash, so the path in the click's script
  // has to be escaped.
  project.name = "Term's \"best\" \\ work";
  lib::util::save_project_encrypt(projects(), project, true);
  mount("/tab_edit");
  const std::string file = lib::util::project_file_path(projects(), project.name).string();
  ASSERT_EQ(rows().size(), 1u);
  ASSERT_TRUE(page_.click(page_.find_all([](const auto& n) { return n.tag() == "li"; }).at(0)));
  auto* ev = page_.last_evaluation();
  ASSERT_NE(ev, nullptr);
  // The click only asks: the script is the bridge script followed by askOpenProject with the
  // escaped path, and nothing is opened yet.
  EXPECT_EQ(ev->script(), std::string(lib::util::BRIDGE_SCRIPT) + " askOpenProject('" + platform::js_string_literal(file) + "'); ");
  // The page's confirmation sends the path back as it received it.
  ASSERT_TRUE(ev->send(ui::Json(nlohmann::json{{"method_name", "do_open_project"}, {"payload", {{"path", file}}}}.dump())));
  // The switch to /tab_new happens asynchronously, so the test waits for it; file_open then holds
  // the exact path that was sent.
  ASSERT_TRUE(wait([&] { return path() == "/tab_new"; }));
  EXPECT_EQ(APP_PROJECT.get()->read()->name, project.name);
  EXPECT_EQ(g.signals->file_open.peek().value, file);
}

// A listed project that cannot be opened says so; the list, the screen and the
// open project stay as they were.
TEST_F(Edit, AProjectThatCannotBeOpenedSaysSoAndLeavesTheListAsItWas) {
  ProjectFile good;
  good.name = "Good";
  lib::util::save_project_encrypt(projects(), good, true);
  std::string sealed = support::read_all(projects() / "Good.vxp");
  // Flipping one bit in the middle of a sealed project makes decryption fail, and the &, < and >
  // in the copy's name test the HTML escaping in the notice.
  sealed[sealed.size() / 2] = static_cast<char>(sealed[sealed.size() / 2] ^ 0x01);
  std::ofstream(projects() / "R&D <damaged>.vxp", std::ios::binary) << sealed;
  // A project sealed under a fresh random key fails decryption under the key the app uses.
  unsigned char other_key[32];
  platform::random_bytes(other_key);
  auto plain = *model::json::write_pretty(good);
  auto foreign = *platform::AesGcm::create(other_key)->seal(
      {reinterpret_cast<const unsigned char*>(plain.data()), plain.size()});
  std::ofstream(projects() / "Other key.vxp", std::ios::binary)
      << std::string_view(reinterpret_cast<const char*>(foreign.data()), foreign.size());
  std::ofstream(projects() / "Too large.vxp") << plain;
  // One byte over kReadLimit is enough for the read to refuse the file.
  fs::resize_file(projects() / "Too large.vxp", platform::kReadLimit + 1);  // sparse: no disk space taken
  // A FIFO with the project extension is listed but is not a regular file.
  ASSERT_EQ(mkfifo((projects() / "Pipe.vxp").c_str(), 0600), 0);
  fs::create_directory(projects() / "Folder.vxp");

  const std::string id_before = APP_PROJECT.get()->read()->id;
  mount("/tab_edit");
  const std::vector<std::string> listed = rows();
  // Six rows, Good and the five broken entries, because the listing goes by name and does not open
  // the files.
  ASSERT_EQ(listed.size(), 6u);
  struct Case {
    const char* file;
    const char* err;  // the console line that tells why
  } cases[] = {{"R&D <damaged>.vxp", "Decryption/authentication failed: "},
               {"Other key.vxp", "Decryption/authentication failed: "},
               {"Too large.vxp", "Error reading data file: larger than "},
               {"Pipe.vxp", "Error reading data file: not a regular file"},
               {"Folder.vxp", "Error reading data file: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = (projects() / c.file).string();
    // The path is HTML-escaped inside the bold tag, and the whole notice is then escaped for the
    // double-quoted string in the notify call.
    const std::string notice = "Project <b>" + lib::util::escape_html(file) + "</b> could not be opened.";
    page_.evaluations().clear();
    // Each row is found by its label, which is the file name without .vxp.
    ASSERT_TRUE(page_.click(page_.find_all([&](const auto& n) {
                               return n.tag() == "li" && n.text_content() == fs::path(c.file).stem().string();
                             }).at(0)));
    auto* ev = page_.last_evaluation();
    ASSERT_NE(ev, nullptr);
    ASSERT_TRUE(ev->send(ui::Json(nlohmann::json{{"method_name", "do_open_project"}, {"payload", {{"path", file}}}}.dump())));
    ASSERT_TRUE(wait([&] { return evaluated(" notify('warning','top','right', \"" +
                                            lib::util::escape_double_quoted(notice) + "\"); "); }));
    EXPECT_TRUE(wait_err(c.err));
    // Clearing err_all_ keeps the next case's wait_err from matching this case's line.
    err_all_.clear();
    EXPECT_EQ(path(), "/tab_edit");
    EXPECT_EQ(rows(), listed);
    EXPECT_EQ(APP_PROJECT.get()->read()->id, id_before);
    // A failed open leaves file_open empty as well as keeping the route, the rows and the open
    // project.
    EXPECT_EQ(g.signals->file_open.peek().value, "");
  }
  // A project that opens says nothing of the kind.
  page_.evaluations().clear();
  const std::string file = (projects() / "Good.vxp").string();
  ASSERT_TRUE(page_.click(page_.find_all([](const auto& n) { return n.tag() == "li" && n.text_content() == "Good"; }).at(0)));
  ASSERT_TRUE(page_.last_evaluation()->send(
      ui::Json(nlohmann::json{{"method_name", "do_open_project"}, {"payload", {{"path", file}}}}.dump())));
  ASSERT_TRUE(wait([&] { return path() == "/tab_new"; }));
  // The warning notice appears only for failed opens.
  EXPECT_FALSE(evaluated("could not be opened"));
}

TEST_F(Edit, OpenFromACustomLocationOpensAtOnce) {
  ProjectFile project;
  project.name = "Picked";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  lib::util::save_project_encrypt(elsewhere, project, false);
  const fs::path file = lib::util::project_file_path(elsewhere, "Picked");

  mount("/tab_edit");
  // With no file queued, the picker acts as cancelled and the screen stays.
  ASSERT_TRUE(page_.click(&need_text("Open")));  // cancelled
  ui::flush();
  EXPECT_EQ(path(), "/tab_edit");
  ASSERT_EQ(desktop_.file_filters.size(), 1u);
  // The file picker is given one filter, for the vxp extension.
  EXPECT_EQ(desktop_.file_filters[0], (std::pair<std::string, std::string>{"Vellora Project Files", "vxp"}));

  // A path with a byte that is not valid UTF-8 is refused with a console line, and the screen
  // stays.
  desktop_.files.push_back(fs::path("/tmp/bad\xff.vxp"));
  ASSERT_TRUE(page_.click(&need_text("Open")));
  ui::flush();
  EXPECT_EQ(path(), "/tab_edit");
  ASSERT_TRUE(wait_err("Selected file path contains invalid Unicode characters!\n"));

  // A file that cannot be read: reported, and the list stays.
  desktop_.files.push_back(elsewhere / "gone.vxp");
  ASSERT_TRUE(page_.click(&need_text("Open")));
  // A missing file logs the "Creating a blank one" line, yet the screen stays on /tab_edit and
  // file_open stays empty.
  ASSERT_TRUE(wait_err("Encrypted project not found. Creating a blank one at: "));
  ui::flush();
  EXPECT_EQ(path(), "/tab_edit");
  EXPECT_EQ(g.signals->file_open.peek().value, "");

  desktop_.files.push_back(file);
  ASSERT_TRUE(page_.click(&need_text("Open")));
  ASSERT_TRUE(wait([&] { return path() == "/tab_new"; }));
  // A readable pick opens at once and logs its JSON-quoted path, with no askOpenProject
  // confirmation like the one a row click uses.
  EXPECT_TRUE(wait_out("Path picked " + model::json::quote(file.string()) + "\n"));
  EXPECT_EQ(APP_PROJECT.get()->read()->name, "Picked");
  EXPECT_TRUE(page_.find_evaluation("askOpenProject('") == nullptr) << "no confirmation";
}

TEST_F(Edit, ToolbarBackAndConfigNavigate) {
  // Each button is tested on a freshly mounted screen, so the first navigation cannot affect the
  // second.
  for (auto [label, target] : {std::pair{"Back", "/tab_menu"}, std::pair{"Config", "/tab_config"}}) {
    mount("/tab_edit");
    ASSERT_TRUE(page_.click(&need_text(label)));
    ui::flush();
    EXPECT_EQ(path(), target);
    unmount();
  }
}

}  // namespace
}  // namespace screen_test
