// The e2e build of the program (brisklet-e2e): the same start-up and screens,
// linked with the stand-in's loopback origin instead of the service's, and three
// seams that only this build has, each set by the e2e test through the
// environment:
//   BRISKLET_E2E_CA       the stand-in's throwaway certificate, trusted through the
//                         client's test CA option and by the web view for 127.0.0.1;
//   BRISKLET_E2E_CONTROL  a Unix socket where the test asks, one line at a time,
//                         "js <expression>" (the JSON of its value in the page) or
//                         "origin" (where the web view sits on the screen), so it can
//                         click and type with real input events;
//   BRISKLET_E2E_SPEEDUP  how much faster the program's fixed pauses run.
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/util/service/client.hpp"
#include "platform/gui/window.hpp"
#include "root/start.hpp"
#include "ui/loop.hpp"

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One connection of the test: requests answered in order, one line each.
struct Session {
  GSocketConnection* connection;
  GDataInputStream* in;
  WebKitWebView* view;
};

void read_next(Session* s);

void close_session(Session* s) {
  g_object_unref(s->in);
  g_object_unref(s->connection);
  delete s;
}

void reply(Session* s, const nlohmann::json& answer) {
  const std::string line = answer.dump() + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(s->connection));
  if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr)) return close_session(s);
  read_next(s);
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Session*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    nlohmann::json answer{{"error", error ? error->message : "evaluation failed"}};
    if (error) g_error_free(error);
    return reply(s, answer);
  }
  char* json = jsc_value_to_json(value, 0);
  nlohmann::json answer{{"ok", json ? nlohmann::json::parse(json, nullptr, false) : nlohmann::json()}};
  g_free(json);
  g_object_unref(value);
  reply(s, answer);
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Session*>(data);
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  if (!line) return close_session(s);
  const std::string request(line, length);
  g_free(line);
  if (request == "origin") {
    GtkWidget* widget = GTK_WIDGET(s->view);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // Without a parent window of its own the widget's allocation is in the toplevel's frame.
    if (!gtk_widget_get_has_window(widget)) x += a.x, y += a.y;
    return reply(s, nlohmann::json{{"ok", {x, y}}});
  }
  if (request.starts_with("js ")) {
    const std::string script = request.substr(3);
    webkit_web_view_evaluate_javascript(s->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, on_evaluated, s);
    return;
  }
  reply(s, nlohmann::json{{"error", "unknown request"}});
}

void read_next(Session* s) {
  g_data_input_stream_read_line_async(s->in, G_PRIORITY_DEFAULT, nullptr, on_line, s);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer view) {
  auto* s = new Session{G_SOCKET_CONNECTION(g_object_ref(connection)),
                        g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))),
                        WEBKIT_WEB_VIEW(view)};
  read_next(s);
  return TRUE;
}

void listen_for_the_test(const char* path, GtkWidget* view) {
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_printerr("e2e control socket: %s\n", error->message);
    std::exit(3);
  }
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), view);
  g_socket_service_start(service);  // kept for the life of the process
}

}  // namespace

int main(int argc, char** argv) {
  root::StartHooks hooks;
  if (const char* ca = env("BRISKLET_E2E_CA")) {
    lib::util::service_test::set_ca_file(ca);
    hooks.window_settings = [pem = read_file(ca)](platform::gui::WindowSettings& settings) {
      settings.web.test_certificate_pem = pem;
      settings.web.test_certificate_host = "127.0.0.1";
    };
  }
  if (const char* speedup = env("BRISKLET_E2E_SPEEDUP")) ui::clock::set_speedup(std::atof(speedup));
  if (const char* control = env("BRISKLET_E2E_CONTROL")) {
    hooks.window_open = [path = std::string(control)](platform::gui::Window& window) {
      listen_for_the_test(path.c_str(), window.page().widget());
    };
  }
  return root::run_program(argc, argv, hooks);
}
