/*
 * Drives the GTK shell around the page: the menu bar from build_menu_bar, a Window built from
 * WindowSettings, the quit handler and the icon check. A Window registers itself as main_window
 * and makes its page ui::current_page for as long as it lives, and both are null again once it is
 * destroyed. Each window test gives the web view a fresh mkdtemp directory and removes it at the
 * end.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/gui/window.hpp"
#include "ui/loop.hpp"

namespace {

// Copies the label into a std::string so that EXPECT_EQ compares text rather than pointers.
std::string label_of(GtkWidget* item) { return gtk_menu_item_get_label(GTK_MENU_ITEM(item)); }

TEST(WindowShell, MenuBarHoldsApplicationWithQuit) {
  platform::gui::MenuBar menu = platform::gui::build_menu_bar();
  // The returned GList belongs to the caller; only the list is freed below, while the widgets stay
  // owned by the bar.
  GList* top = gtk_container_get_children(GTK_CONTAINER(menu.bar));
  ASSERT_EQ(g_list_length(top), 1u);
  GtkWidget* application = GTK_WIDGET(top->data);
  EXPECT_EQ(label_of(application), "Application");
  EXPECT_TRUE(gtk_widget_get_sensitive(application));
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(application));
  ASSERT_NE(submenu, nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(submenu));
  ASSERT_EQ(g_list_length(items), 1u);
  EXPECT_EQ(label_of(GTK_WIDGET(items->data)), "Quit");
  g_list_free(items);
  g_list_free(top);
  // The test owns both halves of the MenuBar: the bar widget is destroyed and the accelerator
  // group is released.
  gtk_widget_destroy(menu.bar);
  g_object_unref(menu.accelerators);
}

TEST(WindowShell, WindowHasItsTitleSizeAndIconAndBecomesTheCurrentPage) {
  // Two by one pixels with eight values, four per pixel; the icon the window shows keeps the width
  // 2.
  platform::gui::Icon icon{2, 1, {255, 0, 0, 255, 0, 255, 0, 128}};
  platform::gui::WindowSettings settings;
  settings.title = "Vellora Brisklet";
  settings.icon = platform::gui::make_window_icon(icon);
  settings.menu = platform::gui::build_menu_bar();
  char tmpl[] = "/tmp/brisklet-window-XXXXXX";
  // mkdtemp rewrites tmpl in place, so the later remove_all(tmpl) removes the directory it made.
  settings.web.storage_dir = mkdtemp(tmpl);
  {
    platform::gui::Window window(std::move(settings));
    EXPECT_EQ(std::string(gtk_window_get_title(window.native())), "Vellora Brisklet");
    int w = 0, h = 0;
    // The 800 by 600 size is not in the settings, so the Window sets it itself.
    gtk_window_get_default_size(window.native(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    GdkPixbuf* shown = gtk_window_get_icon(window.native());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(shown), 2);
    EXPECT_EQ(platform::gui::main_window(), &window);
    EXPECT_EQ(ui::current_page(), &window.page());
  }
  EXPECT_EQ(platform::gui::main_window(), nullptr);
  EXPECT_EQ(ui::current_page(), nullptr);
  std::filesystem::remove_all(tmpl);
}

// With a quit handler, the menu's Quit, its Ctrl+Q and the window manager's close
// (a delete event) all go to it, and the window stays until it ends the program.
TEST(WindowShell, QuitItsKeyAndTheCloseGoToTheQuitHandler) {
  // The handler captures asked by reference, so it is cleared at the end of the test before asked
  // goes out of scope.
  int asked = 0;
  platform::gui::set_quit_handler([&] { ++asked; });
  platform::gui::WindowSettings settings;
  settings.title = "Vellora Brisklet";
  settings.menu = platform::gui::build_menu_bar();
  // The Quit item is taken before settings is moved into the window.
  GtkWidget* quit = settings.menu.quit;
  char tmpl[] = "/tmp/brisklet-window-XXXXXX";
  settings.web.storage_dir = mkdtemp(tmpl);
  {
    platform::gui::Window window(std::move(settings));
    gtk_menu_item_activate(GTK_MENU_ITEM(quit));
    EXPECT_EQ(asked, 1) << "Application > Quit";
    EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window.native()), GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_EQ(asked, 2) << "Ctrl+Q";
    // The close comes as a delete event through the main loop, so the count is awaited; the extra
    // 50 ms shows that no second call follows.
    gtk_window_close(window.native());
    EXPECT_TRUE(ui::run_until([&] { return asked == 3; }, std::chrono::seconds(5))) << "the close";
    ui::run_for(std::chrono::milliseconds(50));
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window.native()))) << "the window stays";
  }
  platform::gui::set_quit_handler({});
  std::filesystem::remove_all(tmpl);
}

TEST(WindowShell, IconPixelsMustFitTheirSize) {
  EXPECT_EQ(platform::gui::make_window_icon({2, 2, {1, 2, 3}}), nullptr);
  EXPECT_EQ(platform::gui::make_window_icon({0, 0, {}}), nullptr);
}

}  // namespace
