#include "platform/desktop.hpp"

namespace platform {

namespace {
class InertDesktop final : public Desktop {
 public:
  std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> pick_file(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  Status open_default(std::string_view) override { return Error{"no desktop installed"}; }
};

InertDesktop g_inert;
Desktop* g_desktop = &g_inert;
}  // namespace

Desktop& desktop() { return *g_desktop; }
void set_desktop(Desktop* d) { g_desktop = d ? d : &g_inert; }

}  // namespace platform
