/*
 * Hosts the program's page in a WebKit view. A custom scheme serves the embedded page shell, the
 * interpreter script, and files from the library and assets folders. Scripts wait in a queue until
 * the page has loaded. The page talks back through one script message handler: "send" messages
 * deliver eval results to channel senders kept by id in channels_, "release" drops a sender, and
 * "event" messages go to deliver. Navigation is held to one load of the page URL, and clicked
 * http(s) links go to the desktop's default handler.
 */
#include "platform/gui/webview.hpp"

#include <string_view>

#include "embedded/INTERPRETER_SCRIPT.hpp"
#include "embedded/PAGE_SHELL.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/escape.hpp"
#include "platform/files.hpp"
#include "platform/gui/browser_url.hpp"
#include "platform/gui/gpu.hpp"
#include "platform/web_files.hpp"

namespace platform::gui {

namespace {

// The handler name the page posts to; it also serves as the signal detail in the constructor, so
// the two must match.
constexpr const char* MESSAGE_HANDLER = "brisklet";

struct ContentType {
  std::string_view suffix;
  const char* type;
};
// Suffixes are compared case-sensitively, so "logo.PNG" falls back to application/octet-stream.
constexpr ContentType CONTENT_TYPES[] = {
    {".html", "text/html"},   {".css", "text/css"},       {".js", "text/javascript"},
    {".svg", "image/svg+xml"}, {".gif", "image/gif"},     {".png", "image/png"},
    {".jpg", "image/jpeg"},    {".ico", "image/x-icon"},  {".woff2", "font/woff2"},
    {".woff", "font/woff"},    {".ttf", "font/ttf"},
};

const char* content_type_of(std::string_view path) {
  for (const auto& ct : CONTENT_TYPES) {
    if (path.size() >= ct.suffix.size() && path.substr(path.size() - ct.suffix.size()) == ct.suffix) return ct.type;
  }
  return "application/octet-stream";
}

// The file under base that a request path below its prefix names; nothing when
// the path is not plain (empty, "." or ".." segments, encoded separators, NUL).
std::optional<std::filesystem::path> file_below(const std::filesystem::path& base, std::string_view rest) {
  // Decoding returns null when an escaped '/' appears, so "a%2Fb" is refused instead of being
  // split into two segments.
  std::string encoded(rest);
  char* decoded = g_uri_unescape_string(encoded.c_str(), "/");
  if (!decoded) return std::nullopt;
  std::string text(decoded);
  g_free(decoded);
  std::filesystem::path out = base;
  std::size_t start = 0;
  // The <= makes a trailing slash produce a final empty segment, which is refused; "img/" splits
  // into "img" and "", and an empty rest is one empty segment.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string_view segment(text.data() + start, end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    // No segment contains '/', so each one appends below base and never replaces it.
    out /= segment;
    start = end + 1;
  }
  return out;
}

// Serves the body from memory; WebKit gets both the content type and an explicit Content-Type
// header.
void finish_with(WebKitURISchemeRequest* request, std::string body, const char* type) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, type);
  // Explicit headers too: without them the page's fetch sees no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Fails the request with a not-found error that names the requested URI.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Exact string comparison, so the page URL with an added query or fragment does not count.
bool is_page_url(const char* uri) { return uri && std::string_view(uri) == web::PAGE_URL; }

// Completion callback for every script run: the result value is discarded, and only errors are
// reported.
void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    console::err_line(std::string("Page script error: ") + error->message);
    g_error_free(error);
  }
}

}  // namespace

// Both the scheme and the message handler are registered before the view exists and before the
// page URL is loaded, so the first request and the first message find them.
WebView::WebView(const WebViewOptions& options) {
  std::string storage = options.storage_dir.string();
  // HSTS state is storage too; left alone, WebKit puts it in a folder of its own.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", storage.c_str(), "hsts-cache-directory", storage.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  const std::string scheme(web::SCHEME);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // this is passed as user data, but on_scheme_request does not use it.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &WebView::on_scheme_request, this, nullptr);

  // An optional certificate that WebKit accepts for the given host; a PEM that does not parse is
  // reported and then skipped.
  if (!options.test_certificate_pem.empty()) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(options.test_certificate_pem.c_str(), -1, &error);
    if (cert) {
      webkit_web_context_allow_tls_certificate_for_host(context_, cert, options.test_certificate_host.c_str());
      g_object_unref(cert);
    } else {
      console::err_line(std::string("Test certificate not usable: ") + error->message);
      g_error_free(error);
    }
  }

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, (std::string("script-message-received::") + MESSAGE_HANDLER).c_str(),
                   G_CALLBACK(&WebView::on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, MESSAGE_HANDLER);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, nullptr));
  // Takes ownership of the floating reference; the destructor's unref balances it after
  // gtk_widget_destroy.
  g_object_ref_sink(view_);
  // Without a GPU, accelerated drawing is GL on the CPU: several times the cost of WebKit's own.
  if (!gpu_renders())
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebView::on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(&WebView::on_permission_request), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebView::on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebView::on_load_changed), this);

  // This load passes through on_decide_policy, which lets it through once and sets
  // shell_requested_.
  webkit_web_view_load_uri(view_, std::string(web::PAGE_URL).c_str());
}

// Handlers are disconnected before the view is destroyed, so no callback reaches this object after
// it is freed. The current page is cleared only if it is this view.
WebView::~WebView() {
  if (ui::current_page() == this) ui::set_current_page(nullptr);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

void WebView::apply(std::string edits_json) {
  // Wrapped in place: a batch of a large first render is megabytes, and a copy of
  // it into fresh memory cost the main loop more than building it.
  edits_json.insert(0, "window.__brisklet.apply(");
  edits_json += ");";
  run_script(std::move(edits_json));
}

// Each call takes the next id. Its sender stays in channels_ until the page sends "release" or a
// send fails. The script is embedded as a JSON string literal argument.
ui::Receiver<ui::Json> WebView::eval(const std::string& script) {
  auto [tx, rx] = ui::make_channel<ui::Json>();
  const long long id = next_eval_++;
  channels_.emplace(id, std::move(tx));
  run_script("window.__brisklet.evaluate(" + std::to_string(id) + ", " + json_string_literal(script) + ");");
  return std::move(rx);
}

// Until the page has loaded, scripts are queued in call order; on_load_changed replays them once
// the page finishes loading.
void WebView::run_script(std::string js) {
  if (!loaded_) {
    pending_.push_back(std::move(js));
    return;
  }
  webkit_web_view_evaluate_javascript(view_, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      &on_script_done, nullptr);
}

namespace {
// Only the size: a page message may carry a secret (a dialog's answer).
void not_understood(const std::string& text) {
  console::err_line("Page message not understood: " + std::to_string(text.size()) + " bytes");
}
}  // namespace

void WebView::handle_message(const std::string& text) {
  // Anything but a JSON object, including text that does not parse, is reported by its size only.
  ui::Json message = ui::Json::parse(text, nullptr, false);
  if (!message.is_object()) {
    not_understood(text);
    return;
  }
  // A "send" carries an eval id and a value; a missing value arrives as an empty Json, and an
  // unknown id is dropped silently.
  if (auto it = message.find("send"); it != message.end() && it->is_object()) {
    const long long id = it->value("id", 0LL);
    auto ch = channels_.find(id);
    if (ch == channels_.end()) return;  // released, or its receiver was dropped
    ui::Json value = it->contains("value") ? (*it)["value"] : ui::Json();
    // A failed send is taken to mean the receiver is gone, so the sender is removed too.
    if (!ch->second.send(std::move(value))) channels_.erase(ch);
    return;
  }
  if (auto it = message.find("release"); it != message.end() && it->is_object()) {
    channels_.erase(it->value("id", 0LL));  // the last sender goes: the receiver sees the end
    return;
  }
  // Missing fields default to 0 or an empty string before the event is delivered.
  if (auto it = message.find("event"); it != message.end() && it->is_object()) {
    ui::PageEvent ev;
    ev.node = it->value("id", 0LL);
    ev.name = it->value("name", std::string());
    ev.value = it->value("value", std::string());
    deliver(ev);
    return;
  }
  not_understood(text);
}

// Only clicked links leave the page. Other navigation types and non-http(s) addresses return
// false. Otherwise the result says whether the default handler took the address.
bool WebView::open_in_browser(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !is_browser_url(uri)) return false;
  auto opened = platform::desktop().open_default(uri);
  if (!opened) platform::console::err_line("Failed to open url '" + std::string(uri) + "': " + opened.error());
  return opened.ok();
}

// Answers only for host "app". "/" and "/interpreter.js" come from embedded text, and paths under
// "/web/" and "/assets/" come from their folders. The path is kept encoded, so file_below does the
// decoding and sees escaped separators.
void WebView::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  const bool our_host = host && std::string_view(host) == "app";
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!our_host) return finish_not_found(request);

  if (path == "/") return finish_with(request, std::string(PAGE_SHELL), "text/html");
  if (path == "/interpreter.js") return finish_with(request, std::string(INTERPRETER_SCRIPT), "text/javascript");

  std::optional<std::filesystem::path> file;
  constexpr std::string_view WEB = "/web/", ASSETS = "/assets/";
  // The two prefixes cannot both match, so at most one of these assignments runs.
  if (path.starts_with(WEB)) file = file_below(web::library_dir(), std::string_view(path).substr(WEB.size()));
  if (path.starts_with(ASSETS)) file = file_below(web::assets_dir(), std::string_view(path).substr(ASSETS.size()));
  if (!file) return finish_not_found(request);
  platform::FileContent body = platform::read_file(*file);
  // Any read failure, a missing file included, reaches the page as not found.
  if (body.failure) return finish_not_found(request);
  finish_with(request, std::move(body.bytes), content_type_of(file->native()));
}

// Returns TRUE for both navigation decision types, so WebKit applies the choice made here. Other
// decision types, such as responses, return FALSE and get WebKit's default handling.
gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
  auto* self = static_cast<WebView*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Only the first load of our page shell is let through.
      if (!self->shell_requested_ && is_page_url(uri)) {
        self->shell_requested_ = true;
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // The result is ignored: the navigation is refused whether or not the browser opened the
      // link.
      self->open_in_browser(action);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      self->open_in_browser(webkit_navigation_policy_decision_get_navigation_action(nav));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Every permission the page asks for is denied.
gboolean WebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Returning null refuses any new web view, so a page cannot open a window of its own.
GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Acts once, on the first finished load whose URL is the page URL.
void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (event != WEBKIT_LOAD_FINISHED || self->loaded_ || !is_page_url(webkit_web_view_get_uri(view))) return;
  self->loaded_ = true;
  console::out_line(std::string("Page loaded: ") + webkit_web_view_get_uri(view));
  // The queue is moved out first, so run_script now sees loaded_ set and evaluates each script
  // directly. The moved-from vector is then cleared to a known empty state.
  auto pending = std::move(self->pending_);
  self->pending_.clear();
  for (auto& js : pending) self->run_script(std::move(js));
}

// Messages are ignored until the page has loaded and whenever the view shows another URL; values
// other than strings are dropped.
void WebView::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // Messages count only from our own page.
  if (!self->loaded_ || !is_page_url(webkit_web_view_get_uri(self->view_))) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  self->handle_message(message);
}

}  // namespace platform::gui
