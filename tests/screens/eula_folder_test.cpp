// The licence and folder screens, and the toolbar bar of every screen.
#include <fstream>
#include <set>

#include "root/select_folder.hpp"
#include "screens/screen_fixture.hpp"

namespace screen_test {
namespace {

// texts_of returns the text of every element with the tag in page order, so headings can be
// compared as ordered lists.
class Screens : public ScreenTest {
 protected:
  std::vector<std::string> texts_of(std::string_view tag) {
    std::vector<std::string> out;
    for (auto* n : page_.by_tag(tag)) out.push_back(n->text_content());
    return out;
  }
};

TEST_F(Screens, TheLicenceHasItsHeadingsListsAndABackToLogin) {
  mount("/tab_eula");
  EXPECT_EQ(texts_of("h1"), (std::vector<std::string>{"END-USER LICENSE AGREEMENT (EULA)"}));
  EXPECT_EQ(texts_of("h2"), (std::vector<std::string>{"EFFECTIVE DATE: October 26, 2025"}));
  EXPECT_EQ(texts_of("h3"), (std::vector<std::string>{"1. Grant of License and Ownership",
                                                      "2. Strict Restrictions on Use and Integrity",
                                                      "3. Warranty, Liability, and User Security",
                                                      "4. Term and Termination", "5. Maintenance, Updates, and Data"}));
  const auto h4 = texts_of("h4");
  // There are eleven fourth-level subsections; only a few are fixed by exact text or by prefix.
  ASSERT_EQ(h4.size(), 11u);
  EXPECT_EQ(h4[0], "1.1. Limited License Grant");
  EXPECT_TRUE(h4[3].starts_with("2.2. "));
  EXPECT_EQ(h4[4], "3.1. \"AS IS\" Warranty Disclaimer");
  EXPECT_EQ(h4[10], "5.2. Data Privacy");
  auto lists = page_.by_tag("ol");
  // Two ordered lists: the first is lettered (type "a") with five items, and its third item starts
  // with "API Misuse:".
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0]->attr("type"), "a");
  ASSERT_EQ(lists[0]->children().size(), 5u);
  EXPECT_TRUE(lists[0]->children()[2]->text_content().starts_with("API Misuse:"));
  EXPECT_EQ(lists[1]->children().size(), 3u);
  // The licence bar has only a background and none of the fixed positioning the other screens use,
  // so it scrolls with the text.
  EXPECT_EQ(page_.by_id("toolbar")->children()[0]->attr("style"), "background: #1a1b1d") << "scrolls with the text";
  // Back does not return to the screen that was open before; it always goes to "/".
  g.nav->push("/tab_config");  // whatever screen led here, Back goes to "/"
  g.nav->push("/tab_eula");
  ui::flush();
  ASSERT_TRUE(page_.click(&need_text("Back")));
  ui::flush();
  EXPECT_EQ(path(), "/");
}

TEST_F(Screens, EveryOtherToolbarIsTheFixedBar) {
  // The shared bar style; the menu adds right padding and flex alignment and holds only Logout.
  const std::string fixed = "background: #1a1b1d; padding:0; padding-left: 0.5rem; position: fixed; width: 100%;";
  struct Case {
    const char* route;
    std::string classes, style;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"/tab_menu", "toolbar btn-toolbar d-flex align-items-center justify-content-between",
       fixed + " padding-right: 0.5rem;", {"Logout"}},
      {"/tab_config", "toolbar btn-toolbar", fixed, {"Back", "Save"}},
      {"/tab_edit", "toolbar btn-toolbar", fixed, {"Back", "Open", "Config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    mount(c.route);
    auto* outer = page_.by_id("toolbar");
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->attr("class"), "container-fluid");
    auto* bar = outer->children().at(0);
    EXPECT_EQ(bar->attr("class"), c.classes);
    EXPECT_EQ(bar->attr("style"), c.style);
    EXPECT_EQ(bar->attr("role"), "toolbar");
    EXPECT_EQ(bar->attr("aria-label"), "Toolbar with button groups");
    std::vector<std::string> labels;
    // Toolbar buttons are picked by class; each sits in a "btn-group me-2", has an icon first and
    // an "ms-2" label second, and is named by its aria-label.
    for (auto* b : page_.find_all([](const auto& n) { return n.tag() == "button" && n.attr("class") == "btn btn-outline-dark text-warning"; })) {
      // A button with no aria-label shows up as an empty label in the comparison.
      labels.push_back(b->attr("aria-label").value_or(""));
      EXPECT_EQ(b->parent()->attr("class"), "btn-group me-2");
      EXPECT_EQ(b->children().at(0)->tag(), "i");
      EXPECT_EQ(b->children().at(1)->attr("class"), "ms-2");
    }
    EXPECT_EQ(labels, c.buttons);
    unmount();
  }
}

TEST_F(Screens, TheFolderScreenListsTheRegularFilesOfTheChosenFolder) {
  const fs::path chosen = dir_ / "chosen";
  fs::create_directories(chosen / "sub");
  std::ofstream(chosen / "a.txt") << "a";
  std::ofstream(chosen / "b.pdf") << "b";
  // A link to a regular file is still left out, as is the subfolder.
  fs::create_symlink(chosen / "a.txt", chosen / "link.txt");
  const fs::path only_folders = dir_ / "only folders";
  fs::create_directories(only_folders / "x");

  mount("/tab_select_folder");
  auto input = [&] { return page_.find_all([](const auto& n) { return n.tag() == "input"; }).at(0); };
  auto pre = [&] { return page_.by_tag("pre").at(0)->text_content(); };
  EXPECT_TRUE(shows("Choose Folder"));
  EXPECT_TRUE(shows("Files in selected folder:"));
  EXPECT_TRUE(input()->has_attr("readonly"));

  desktop_.folders.push_back(chosen);
  ASSERT_TRUE(page_.click(&need_text("Select Folder")));
  ui::flush();
  ASSERT_EQ(desktop_.folder_starts.size(), 1u);
  // The folder picker here starts in the working directory, unlike Browse on the config screen,
  // which gives no starting folder.
  EXPECT_EQ(desktop_.folder_starts[0], fs::current_path()) << "starts in the working directory";
  EXPECT_EQ(input()->value(), chosen.string());
  const auto items = texts_of("li");
  ASSERT_EQ(items.size(), 2u) << "no folder, no link";
  // The pre block joins the listed names with ", " in the same order as the list.
  EXPECT_EQ(pre(), items[0] + ", " + items[1]);
  // The names are compared as a set because the order in which the folder is read is not fixed.
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()), (std::set<std::string>{"a.txt", "b.pdf"}));

  // A folder holding only subfolders gives an empty summary and no list items.
  desktop_.folders.push_back(only_folders);
  ASSERT_TRUE(page_.click(&need_text("Select Folder")));
  ui::flush();
  EXPECT_EQ(input()->value(), only_folders.string());
  EXPECT_EQ(pre(), "");
  EXPECT_TRUE(texts_of("li").empty());

  desktop_.folders.push_back(chosen);
  ASSERT_TRUE(page_.click(&need_text("Select Folder")));
  // The second click finds no queued folder; a cancel resets the input to "No folder selected" and
  // empties the list, unlike Browse on the config screen, which keeps the earlier value.
  ASSERT_TRUE(page_.click(&need_text("Select Folder")));  // cancelled
  ui::flush();
  EXPECT_EQ(input()->value(), "No folder selected");
  EXPECT_EQ(pre(), "");
  EXPECT_TRUE(texts_of("li").empty());

  // A missing folder yields an empty list and not an error.
  EXPECT_TRUE(root::regular_file_names(dir_ / "missing").empty());
}

}  // namespace
}  // namespace screen_test
