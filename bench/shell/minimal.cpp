// The yardstick: a minimal WebKitGTK window showing an empty page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "report.hpp"

namespace {
// Called when the page posts to the "painted" handler.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { report_painted(); }
}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The detailed signal name matches the handler registered next, which gives the page its
  // webkit.messageHandlers.painted.
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The message is posted from a timeout queued in the first animation frame callback, so it fires
  // after that frame.
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!DOCTYPE html><html><body><script>requestAnimationFrame(() => setTimeout(() => "
                            "webkit.messageHandlers.painted.postMessage(1)));</script></body></html>",
                            "about:blank");
  gtk_widget_show_all(window);
  // Runs until the window is destroyed, so the process stays alive after reporting.
  gtk_main();
  return 0;
}
