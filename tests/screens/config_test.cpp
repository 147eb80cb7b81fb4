// The configuration screen: the form, typing, Browse, Save with its checks, Back.
#include <fstream>

#include "model/json.hpp"

#include "screens/screen_fixture.hpp"
#include "support/files.hpp"

namespace screen_test {
namespace {

// The two folder helpers read the project folder from two places, so each test can tell the live
// config apart from what was written to the encrypted file in dir_.
class Config : public ScreenTest {
 protected:
  // Looks an element up by id and records a non-fatal failure that names the id when none is
  // found.
  ui::headless::DomNode& field(const char* id) {
    auto* n = page_.by_id(id);
    if (!n) ADD_FAILURE() << id;
    return *n;
  }
  // The folder held by the in-memory APP_CONFIG state.
  std::string stored_folder() { return APP_CONFIG.get()->read()->project_folder; }
  // The folder decrypted from the config file in dir_, which is what a later start would read.
  std::string folder_on_disk() { return lib::util::load_config_encrypted(dir_)->project_folder; }
};

// The stored endpoint, region and keys differ from the values the form must show, so the form's
// storage fields are fixed samples and not the account's own settings.
TEST_F(Config, ShowsTheAccountReadOnlyAndFixedStorageSamples) {
  AppConfig config = signed_in();
  config.s3_end_point = "https://mine.example";
  config.s3_region = "eu-north-1";
  config.s3_access_key = "S3ACCESS_stored";
  config.s3_secret_key = "S3SECRET_stored";
  mount("/tab_config", config);
  EXPECT_TRUE(shows("Application Configuration"));
  EXPECT_TRUE(shows("S3 Storage Support"));
  struct Want {
    const char* id;
    const char* type;
    std::string value;
    bool fixed;
  };
  // Every field except project_folder is both readonly and disabled, and the two secret fields
  // show eight asterisks instead of a stored key.
  const Want wants[] = {
      {"api_key", "password", standin::kValidKey, true},
      {"user_email", "text", standin::kValidEmail, true},
      {"project_folder", "text", (dir_ / "projects").string(), false},
      {"s3_end_point", "text", "https://s3.ap-southeast-2.amazonaws.com", true},
      {"s3_region", "text", "ap-southeast-2", true},
      {"s3_access_key", "password", "********", true},
      {"s3_secret_key", "password", "********", true},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.id);
    auto& f = field(w.id);
    EXPECT_EQ(f.attr("type"), w.type);
    EXPECT_EQ(f.value(), w.value);
    EXPECT_EQ(f.has_attr("readonly"), w.fixed);
    EXPECT_EQ(f.has_attr("disabled"), w.fixed);
  }
  // The stored storage values never reach the HTML, not even inside an attribute.
  EXPECT_EQ(page_.html().find("S3ACCESS_stored"), std::string::npos);
  EXPECT_EQ(page_.html().find("mine.example"), std::string::npos);
  // No evaluated script mentions document.body.className on this screen, unlike the login screen.
  EXPECT_FALSE(evaluated("document.body.className"));
}

// The rule is existence: a directory and a plain file are both accepted, while the empty string
// and a missing path are refused and leave both copies of the folder unchanged.
TEST_F(Config, SaveStoresAnExistingPathAndRefusesOneThatNamesNothing) {
  const fs::path other = dir_ / "other folder";
  fs::create_directories(other);
  const fs::path a_file = dir_ / "a file.txt";
  std::ofstream(a_file) << "x";
  struct Case {
    std::string typed;
    bool accepted;
  };
  const Case cases[] = {{other.string(), true}, {a_file.string(), true}, {"", false}, {(dir_ / "missing").string(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each case mounts a fresh screen, and the end of the loop clears evaluations and console
    // capture, so no notice or log line from one case can satisfy the next.
    mount("/tab_config", signed_in());
    const std::string before = stored_folder();
    ASSERT_TRUE(page_.input(&field("project_folder"), c.typed));
    ui::flush();
    EXPECT_EQ(field("project_folder").value(), c.typed);
    ASSERT_TRUE(page_.click(&need_text("Save")));
    // take_out moves the captured console output into out_all_ before the log check reads it.
    take_out();
    if (c.accepted) {
      EXPECT_EQ(stored_folder(), c.typed);
      EXPECT_EQ(folder_on_disk(), c.typed);
      // The log line JSON-quotes the folder, so a path with spaces such as "other folder" appears
      // as one quoted string.
      EXPECT_NE(out_all_.find("Saving Config: AppConfig { project_folder: " + model::json::quote(c.typed)),
                std::string::npos)
          << out_all_;
      EXPECT_FALSE(evaluated("Invalid Project Folder path"));
      EXPECT_FALSE(evaluated("Settings could not be saved."));
    } else {
      EXPECT_EQ(stored_folder(), before);
      EXPECT_EQ(folder_on_disk(), before);
      EXPECT_TRUE(evaluated("notify('danger','top','right', \"Invalid Project Folder path\");"));
    }
    unmount();
    page_.evaluations().clear();
    out_all_.clear();
  }
}

// The folder then holds for this run only: the teacher must be told.
TEST_F(Config, ASaveThatCannotWriteTheFileWarnsAndLeavesIt) {
  mount("/tab_config", signed_in());
  const fs::path file = dir_ / "config.vxc";
  // A directory sits at config.tmp, and the test expects the save to fail to write while
  // config.vxc keeps its earlier bytes.
  support::folder_at(dir_ / "config.tmp");
  const std::string before = support::read_all(file);
  ASSERT_FALSE(before.empty());
  const std::string typed = dir_.string();
  ASSERT_TRUE(page_.input(&field("project_folder"), typed));
  ASSERT_TRUE(page_.click(&need_text("Save")));
  ui::flush();
  EXPECT_TRUE(evaluated("notify('warning','top','right', \"Settings could not be saved.\");"));
  EXPECT_FALSE(evaluated("saved successfully"));
  EXPECT_EQ(support::read_all(file), before);
  // The in-memory folder still takes the typed value even though the file keeps the old one.
  EXPECT_EQ(stored_folder(), typed);
  EXPECT_TRUE(wait_err("Error writing encrypted config file: "));
  EXPECT_TRUE(wait_out("Saving Config: "));
}

// Browse takes answers queued on desktop_, and a click with nothing queued acts as a cancelled
// picker.
TEST_F(Config, BrowseOnlyFillsTheInputAndBackDropsTheEdit) {
  mount("/tab_config", signed_in());
  const std::string stored = stored_folder();
  desktop_.folders.push_back(fs::path("/picked/folder"));
  ASSERT_TRUE(page_.click(&need_text("Browse")));
  ui::flush();
  // The folder picker is opened once per click and is given no starting folder.
  ASSERT_EQ(desktop_.folder_starts.size(), 1u);
  EXPECT_EQ(desktop_.folder_starts[0], std::nullopt) << "no starting folder";
  EXPECT_EQ(field("project_folder").value(), "/picked/folder");
  // Browse only fills the input, and nothing is stored until Save.
  EXPECT_EQ(stored_folder(), stored);
  ASSERT_TRUE(page_.click(&need_text("Browse")));  // cancelled: nothing changes
  ui::flush();
  EXPECT_EQ(field("project_folder").value(), "/picked/folder");

  ASSERT_TRUE(page_.click(&need_text("Back")));
  ui::flush();
  EXPECT_EQ(path(), "/tab_menu");
  EXPECT_EQ(stored_folder(), stored);
  // Coming back to the screen rebuilds the form from the stored config, so the unsaved pick is
  // gone.
  g.nav->push("/tab_config");
  ui::flush();
  EXPECT_EQ(field("project_folder").value(), stored);
}

}  // namespace
}  // namespace screen_test
