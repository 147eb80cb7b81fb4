#include "ui/page.hpp"

namespace ui {

namespace {
Page* g_page = nullptr;
}

Page* current_page() { return g_page; }
void set_current_page(Page* page) { g_page = page; }

Receiver<Json> eval_on_page(const std::string& script) {
  if (g_page) return g_page->eval(script);
  auto [tx, rx] = make_channel<Json>();
  return std::move(rx);  // tx goes out of scope: the channel has ended
}

}  // namespace ui
