#include "root/quit.hpp"

#include <cstdint>
#include <string>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/mask.hpp"
#include "lib/util/bridge/messages.hpp"
#include "lib/util/unsaved.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/gui/window.hpp"
#include "ui/page.hpp"
#include "ui/sleep.hpp"
#include "ui/task.hpp"

namespace root {

namespace {

// The question from the Quit that asked it until its answer or its dismissal
// reaches the host; each Quit that asks starts a new round.
struct Question {
  bool out = false;
  bool shown = false;  // the page said so
  std::uint64_t round = 0;
};

Question& question() {
  static Question q;
  return q;
}

bool this_round(std::uint64_t round) { return question().out && question().round == round; }

ui::Task<> ask(std::uint64_t round) {
  std::string script(lib::util::BRIDGE_SCRIPT);
  script += " askQuit(); ";
  auto channel = ui::eval_on_page(script);
  while (auto value = co_await channel.recv()) {
    if (!value->is_string()) break;
    const auto& message = value->get_ref<const std::string&>();
    platform::console::out_line("Received: " + lib::util::masked_message(message));
    auto in = model::json::read<lib::util::Incoming>(message);
    if (!in || !this_round(round)) continue;
    if (in->method_name == "quit_asked") {
      question().shown = true;
    } else if (in->method_name == "do_quit") {
      platform::gui::quit_now();
    } else if (in->method_name == "do_quit_cancel") {
      question().out = false;
      co_return;
    }
  }
  // The evaluation is gone without an answer: nothing in the page asks any more.
  if (this_round(round)) platform::gui::quit_now();
}

// A page that does not answer (busy for good, or without its dialog library)
// cannot keep the window open.
ui::Task<> end_unless_shown(std::uint64_t round) {
  co_await ui::sleep_real(QUIT_QUESTION_SHOWN_WITHIN);
  if (!this_round(round) || question().shown) co_return;
  platform::console::err_line("Failed to ask before quitting: the page does not answer");
  platform::gui::quit_now();
}

}  // namespace

void quit_or_ask() {
  Question& q = question();
  if (q.out) platform::gui::quit_now();
  if (!lib::util::something_unsaved()) platform::gui::quit_now();
  q = {.out = true, .shown = false, .round = q.round + 1};
  ui::detached_tasks().spawn(ask(q.round), nullptr);
  ui::detached_tasks().spawn(end_unless_shown(q.round), nullptr);
}

}  // namespace root
