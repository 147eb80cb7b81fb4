// The program's one window: title, inner size, icon, the menu bar and the web
// view as its content. Quit or closing the window ends the process at once,
// unless a quit handler decides what they do.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gtk_desktop.hpp"
#include "platform/gui/icon.hpp"
#include "platform/gui/webview.hpp"

namespace platform::gui {

// Ends the process at once with status 0; nothing of the program runs after it.
[[noreturn]] void quit_now();

// What Application > Quit and the window's close do from now on: the handler,
// and the window stays until it calls quit_now(). None: quit_now() at once.
void set_quit_handler(std::function<void()> handler);

// A window icon made from RGBA pixels; nullptr when the pixels do not fit the size.
GdkPixbuf* make_window_icon(const Icon& icon);

// The menu bar: one submenu "Application" holding the Quit item (Ctrl+Q).
struct MenuBar {
  GtkWidget* bar = nullptr;
  GtkWidget* application = nullptr;  // the submenu's item
  GtkWidget* quit = nullptr;
  GtkAccelGroup* accelerators = nullptr;
};
MenuBar build_menu_bar();

struct WindowSettings {
  std::string title;
  int width = 800;   // initial inner size, logical pixels; no minimum size
  int height = 600;
  GdkPixbuf* icon = nullptr;  // taken
  MenuBar menu;
  WebViewOptions web;
};

class Window {
 public:
  explicit Window(WindowSettings settings);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GtkWindow* native() const { return GTK_WINDOW(window_); }
  WebView& page() { return *view_; }

 private:
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WebView> view_;
  std::unique_ptr<GtkDesktop> desktop_;
};

// The open window (null before it opens); its handle is there for who needs it.
Window* main_window();

}  // namespace platform::gui
