// The real GTK choosers of GtkDesktop, driven from outside with xdotool as a user
// would: find the dialog (it has no title), type "/" (it opens the location entry) and
// the rest of the path, Delete to drop the inline completion, Return. Runs on a
// display of its own (the keyboard goes to whatever window has the focus).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "e2e/xdo.hpp"
#include "platform/gui/gtk_desktop.hpp"
#include "ui/loop.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Choosers : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brisklet-choosers-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the chooser on this (the main) thread while `user` acts on the dialog
  // from another; what the chooser returned.
  template <class Pick>
  auto with_user(const std::function<void(const std::string&)>& user, Pick pick) {
    bool found = false, stuck = false;
    std::atomic<bool> driver_done = false, picked_done = false;
    std::thread driver([&] {
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = true; }
      } done{driver_done};
      auto dialog = xdo::find_untitled_window(15s);
      if (!dialog) {
        // Whatever window the chooser has must go, or the test would never end.
        for (int i = 0; i < 10 && !picked_done; ++i) {
          if (auto top = xdo::find_window(".", 0ms)) xdo::focus(*top);
          xdo::key("Escape");
          std::this_thread::sleep_for(500ms);
        }
        return;
      }
      found = true;
      xdo::focus(*dialog);
      std::this_thread::sleep_for(300ms);  // the dialog lays itself out
      user(*dialog);
      // A dialog still open after its user is done would block the test for ever.
      for (int i = 0; i < 50 && xdo::find_untitled_window(0ms); ++i) std::this_thread::sleep_for(100ms);
      // Escape until it goes (a message box of GTK may sit on top of it).
      for (int i = 0; i < 10 && xdo::find_untitled_window(0ms); ++i) {
        stuck = true;
        if (auto top = xdo::find_window(".", 0ms)) xdo::focus(*top);
        xdo::key("Escape");
        std::this_thread::sleep_for(500ms);
      }
    });
    auto picked = pick();
    picked_done = true;
    // Keep GTK turning so that the closed dialog leaves the screen for the driver to see.
    while (!driver_done) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      gdk_display_flush(gdk_display_get_default());
      std::this_thread::sleep_for(20ms);
    }
    driver.join();
    EXPECT_TRUE(found) << "no untitled dialog";
    EXPECT_FALSE(stuck) << "the dialog stayed open";
    return picked;
  }

  static void type_path(const fs::path& path) {
    const std::string text = path.string();
    xdo::type("/");
    std::this_thread::sleep_for(300ms);  // the location entry opens
    xdo::type(text.substr(1));
    std::this_thread::sleep_for(300ms);
    xdo::key("Delete");
    xdo::key("Return");
  }

  fs::path dir_;
  platform::gui::GtkDesktop desktop_{nullptr};
};

TEST_F(Choosers, FolderChooserReturnsTheTypedFolder) {
  const fs::path chosen = dir_ / "Term 1 essays";
  fs::create_directories(chosen / "inner");
  auto picked = with_user([&](const std::string&) { type_path(chosen); },
                          [&] { return desktop_.pick_folder(std::nullopt); });
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, chosen);
}

TEST_F(Choosers, FolderChooserStartsInTheGivenFolder) {
  fs::create_directories(dir_ / "start" / "only child");
  auto picked = with_user([&](const std::string&) { xdo::key("Return"); },
                          [&] { return desktop_.pick_folder(dir_ / "start"); });
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, dir_ / "start");
}

TEST_F(Choosers, FileChooserReturnsTheTypedFile) {
  const fs::path chosen = dir_ / "Essay on CLASS_1.vxp";
  std::ofstream(chosen) << "{}";
  std::ofstream(dir_ / "other.txt") << "";
  auto picked = with_user([&](const std::string&) { type_path(chosen); },
                          [&] { return desktop_.pick_file("Vellora Project Files", "vxp"); });
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, chosen);
}

TEST_F(Choosers, EscapeChoosesNothing) {
  auto folder = with_user([](const std::string&) { xdo::key("Escape"); },
                          [&] { return desktop_.pick_folder(dir_); });
  EXPECT_FALSE(folder.has_value());
  auto file = with_user([](const std::string&) { xdo::key("Escape"); },
                        [&] { return desktop_.pick_file("Vellora Project Files", "vxp"); });
  EXPECT_FALSE(file.has_value());
}

}  // namespace
