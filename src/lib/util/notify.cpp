/*
 * Turns each notice into a script call, puts BRIDGE_SCRIPT in front of it and evaluates it on the
 * page without reading a reply. While g_holders, the count of live HeldNotices, is above zero,
 * evaluate appends the script to g_held instead. The last destructor then runs the held scripts in
 * order.
 */
#include "lib/util/notify.hpp"

#include <string>
#include <utility>
#include <vector>

#include "embedded/BRIDGE_SCRIPT.hpp"
#include "lib/util/bridge/escape.hpp"
#include "ui/page.hpp"

namespace lib::util {

namespace {

// Main thread only, like every notice.
int g_holders = 0;
std::vector<std::string> g_held;

void evaluate(std::string_view call) {
  std::string script;
  script.reserve(BRIDGE_SCRIPT.size() + call.size());
  script.append(BRIDGE_SCRIPT).append(call);
  if (g_holders > 0) {
    g_held.push_back(std::move(script));
    return;
  }
  // Fire and forget: the receiver is dropped at once, nothing is read back.
  ui::eval_on_page(script);
}

// notice_call("notify", "success", "Saved") gives " notify('success','top','right', \"Saved\"); ".
std::string notice_call(std::string_view function, std::string_view kind, std::string_view message) {
  return " " + std::string(function) + "('" + escape_single_quoted(kind) + "','top','right', \"" +
         escape_double_quoted(message) + "\"); ";
}

}  // namespace

HeldNotices::HeldNotices() { ++g_holders; }

HeldNotices::~HeldNotices() {
  if (--g_holders > 0) return;
  auto scripts = std::move(g_held);
  // A moved-from vector is valid but not promised to be empty, so this clear leaves g_held empty
  // for the next holder.
  g_held.clear();
  for (const auto& script : scripts) ui::eval_on_page(script);
}

void notify(std::string_view kind, std::string_view message) { evaluate(notice_call("notify", kind, message)); }

void notify_perm(std::string_view kind, std::string_view message) {
  evaluate(notice_call("notify_perm", kind, message));
}

void notify_close() { evaluate(" notify_close(); "); }

void alert(std::string_view html) {
  // The html is escaped only for the template literal, so its markup still renders.
  evaluate(
      "\nSwal.fire({\n"
      "  title: '<i class=\"fa-solid fa-info\" style=\"font-size: 20px\"></i> Information',\n"
      "  html: `\n<div class=\"mb-3 text-start\">\n" +
      escape_template(html) +
      "\n</div>\n`,\n"
      "  showCancelButton: false,\n"
      "  confirmButtonText: 'Ok',\n"
      "  customClass: { confirmButton: 'btn btn-success' },\n"
      "  heightAuto: true\n"
      "});\n");
}

}  // namespace lib::util
