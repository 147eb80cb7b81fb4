#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gui/window.hpp"

namespace {

std::string label_of(GtkWidget* item) { return gtk_menu_item_get_label(GTK_MENU_ITEM(item)); }

TEST(WindowShell, MenuBarHoldsApplicationWithQuit) {
  platform::gui::MenuBar menu = platform::gui::build_menu_bar();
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
  gtk_widget_destroy(menu.bar);
  g_object_unref(menu.accelerators);
}

TEST(WindowShell, WindowHasItsTitleSizeAndIconAndBecomesTheCurrentPage) {
  platform::gui::Icon icon{2, 1, {255, 0, 0, 255, 0, 255, 0, 128}};
  platform::gui::WindowSettings settings;
  settings.title = "Vellora Brisklet";
  settings.icon = platform::gui::make_window_icon(icon);
  settings.menu = platform::gui::build_menu_bar();
  char tmpl[] = "/tmp/brisklet-window-XXXXXX";
  settings.web.storage_dir = mkdtemp(tmpl);
  {
    platform::gui::Window window(std::move(settings));
    EXPECT_EQ(std::string(gtk_window_get_title(window.native())), "Vellora Brisklet");
    int w = 0, h = 0;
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

TEST(WindowShell, IconPixelsMustFitTheirSize) {
  EXPECT_EQ(platform::gui::make_window_icon({2, 2, {1, 2, 3}}), nullptr);
  EXPECT_EQ(platform::gui::make_window_icon({0, 0, {}}), nullptr);
}

}  // namespace
