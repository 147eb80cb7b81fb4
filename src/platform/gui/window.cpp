/*
 * Builds and owns the program's single GTK window: a vertical box with the optional menu bar above
 * the web view, plus a desktop object and the current page, both registered globally while the
 * window lives. Closing the window and choosing Quit both take one path that either ends the
 * process or runs the installed handler.
 */
#include "platform/gui/window.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform::gui {

namespace {
Window* g_window = nullptr;

std::function<void()>& quit_handler() {
  static std::function<void()> handler;
  return handler;
}

void quit_or_handle() {
  // With no handler the process ends here, since quit_now() never returns.
  if (!quit_handler()) quit_now();
  auto handler = quit_handler();  // a copy: the handler may set another
  handler();
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
  quit_or_handle();
  return TRUE;  // the window stays until the handler ends the process
}
void on_quit(GtkMenuItem*, gpointer) { quit_or_handle(); }
}  // namespace

void set_quit_handler(std::function<void()> handler) { quit_handler() = std::move(handler); }

void quit_now() {
  std::fflush(nullptr);
  std::_Exit(0);
}

GdkPixbuf* make_window_icon(const Icon& icon) {
  // Rows must be tightly packed: a 16 by 16 icon needs exactly 16 * 16 * 4 = 1024 bytes, otherwise
  // no pixbuf is made.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  // The pixbuf holds its own reference to the bytes, so this one can be dropped.
  g_bytes_unref(bytes);
  return pixbuf;
}

MenuBar build_menu_bar() {
  MenuBar m;
  m.accelerators = gtk_accel_group_new();
  m.bar = gtk_menu_bar_new();
  m.application = gtk_menu_item_new_with_label("Application");
  GtkWidget* submenu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(submenu), m.accelerators);
  m.quit = gtk_menu_item_new_with_label("Quit");
  gtk_widget_add_accelerator(m.quit, "activate", m.accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  g_signal_connect(m.quit, "activate", G_CALLBACK(on_quit), nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(submenu), m.quit);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(m.application), submenu);
  gtk_widget_set_sensitive(m.application, TRUE);
  gtk_menu_shell_append(GTK_MENU_SHELL(m.bar), m.application);
  return m;
}

Window::Window(WindowSettings settings) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), settings.width, settings.height);
  if (settings.icon) {
    gtk_window_set_icon(GTK_WINDOW(window_), settings.icon);
    // The window keeps its own reference to the icon; this drops the one the settings handed over.
    g_object_unref(settings.icon);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), nullptr);

  view_ = std::make_unique<WebView>(settings.web);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (settings.menu.bar) {
    gtk_box_pack_start(GTK_BOX(box), settings.menu.bar, FALSE, FALSE, 0);
    gtk_window_add_accel_group(GTK_WINDOW(window_), settings.menu.accelerators);
    // The window now holds the accelerator group, so Ctrl+Q keeps working after this reference is
    // dropped.
    g_object_unref(settings.menu.accelerators);
  }
  gtk_box_pack_start(GTK_BOX(box), view_->widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);

  desktop_ = std::make_unique<GtkDesktop>(GTK_WINDOW(window_));
  platform::set_desktop(desktop_.get());
  ui::set_current_page(view_.get());
  gtk_widget_show_all(window_);
  // Set last, so main_window() returns only a window whose page, desktop and widgets are all in
  // place.
  g_window = this;
}

Window::~Window() {
  // Cleared only if it still points here; then the desktop is unregistered before the page and the
  // widget tree are released.
  if (g_window == this) g_window = nullptr;
  platform::set_desktop(nullptr);
  view_.reset();
  gtk_widget_destroy(window_);
}

Window* main_window() { return g_window; }

}  // namespace platform::gui
