// The yardstick at rest: a bare WebKitGTK view showing only the falling lines of
// the program's stylesheet, in a window of the program's size.
//   bench_rest_bare STYLESHEET [accelerated]
// Acceleration is off unless "accelerated" is given (then the default policy).
// Prints "painted" once the page has drawn, then runs until killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::printf("painted\n");
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STYLESHEET [accelerated]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  std::ostringstream css;
  css << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const bool accelerated = argc > 2 && std::strcmp(argv[2], "accelerated") == 0;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  if (!accelerated) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string page = "<!DOCTYPE html><html><head><style>" + css.str() +
                           "</style></head><body style=\"background: #000\"><div class=\"lines\"><div class=\"line\"></div>"
                           "<div class=\"line\"></div><div class=\"line\"></div></div><script>"
                           "requestAnimationFrame(() => setTimeout(() => webkit.messageHandlers.painted.postMessage(1)));"
                           "</script></body></html>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
