// Helpers for tests that run the program's page in the real web view (label
// "page", under Xvfb; the test binary starts GTK in its own main()).
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/webview.hpp"
#include "ui/channel.hpp"
#include "ui/loop.hpp"
#include "ui/task.hpp"

namespace test_support {

// Everything one evaluation's channel delivered, and whether it has ended.
struct Collected {
  std::vector<ui::Json> values;
  bool ended = false;
};

inline ui::Task<> collect_into(ui::Receiver<ui::Json> rx, std::shared_ptr<Collected> out) {
  while (auto v = co_await rx.recv()) out->values.push_back(std::move(*v));
  out->ended = true;
}

// A shown window holding a web view with a throwaway storage folder.
class WebPage {
 public:
  // options.storage_dir is replaced by a throwaway folder.
  explicit WebPage(platform::gui::WebViewOptions options = {}) {
    char tmpl[] = "/tmp/brisklet-page-XXXXXX";
    storage_ = mkdtemp(tmpl);
    options.storage_dir = storage_;
    view_ = std::make_unique<platform::gui::WebView>(options);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 800, 600);
    gtk_container_add(GTK_CONTAINER(window_), view_->widget());
    gtk_widget_show_all(window_);
    ui::run_until([&] { return view_->loaded(); }, std::chrono::seconds(30));
  }
  ~WebPage() {
    view_.reset();
    gtk_widget_destroy(window_);
    std::error_code ec;
    std::filesystem::remove_all(storage_, ec);
  }

  platform::gui::WebView& view() { return *view_; }

  // Starts an evaluation whose channel is collected in the background.
  std::shared_ptr<Collected> start(const std::string& script) {
    auto out = std::make_shared<Collected>();
    tasks_.spawn(collect_into(view_->eval(script), out));
    return out;
  }

  // Evaluates a script that sends one value and returns that value (null on time-out).
  ui::Json value_of(const std::string& script, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto out = start(script);
    ui::run_until([&] { return !out->values.empty() || out->ended; }, timeout);
    return out->values.empty() ? ui::Json() : out->values.front();
  }

 private:
  std::filesystem::path storage_;
  std::unique_ptr<platform::gui::WebView> view_;
  GtkWidget* window_ = nullptr;
  ui::TaskSet tasks_;
};

}  // namespace test_support
