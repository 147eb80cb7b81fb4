// The program's own start-up, reporting its first painted page.
#include <optional>

#include "platform/gui/window.hpp"
#include "report.hpp"
#include "root/start.hpp"
#include "ui/channel.hpp"
#include "ui/task.hpp"

namespace {
ui::Task<> wait_for_paint(ui::Receiver<ui::Json> rx) {
  std::optional<ui::Json> painted = co_await rx.recv();
  if (painted) report_painted();
}
}  // namespace

int main(int argc, char** argv) {
  root::StartHooks hooks;
  hooks.window_open = [](platform::gui::Window& window) {
    // Queued behind the root's first edits: it runs once the head and the first screen are in.
    ui::detached_tasks().spawn(wait_for_paint(
        window.page().eval("requestAnimationFrame(() => setTimeout(() => brisklet.send(1)));")));
  };
  return root::run_program(argc, argv, hooks);
}
