// The program's page in a WebKitGTK web view.
//
// The page shell and the edit interpreter are served from the program's own
// URI scheme (registered as secure), with "/web/" (the web libraries) and
// "/assets/" (the screen images) from the installed resources. The web view
// never leaves that page: links to http and https addresses go to the system
// browser, every other navigation, new window and permission request is
// refused, and page-to-host messages count only while our page is shown.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ui/page.hpp"

namespace platform::gui {

struct WebViewOptions {
  // Where the web view keeps its storage (the data directory).
  std::filesystem::path storage_dir;
  // Tests only: a throwaway certificate (PEM) the web view accepts for this host.
  std::string test_certificate_pem;
  std::string test_certificate_host;
};

class WebView final : public ui::Page {
 public:
  explicit WebView(const WebViewOptions& options);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  void apply(std::string edits_json) override;
  ui::Receiver<ui::Json> eval(const std::string& script) override;

  // True once the page shell has loaded; edits and evaluations wait for it.
  bool loaded() const { return loaded_; }
  // Evaluations whose channel the host still feeds (tests).
  std::size_t open_evaluations() const { return channels_.size(); }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

  void run_script(std::string js);
  void handle_message(const std::string& text);
  bool open_in_browser(WebKitNavigationAction* action);

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool shell_requested_ = false;
  bool loaded_ = false;
  std::vector<std::string> pending_;  // scripts queued before the page loaded
  long long next_eval_ = 1;
  std::map<long long, ui::Sender<ui::Json>> channels_;
};

}  // namespace platform::gui
