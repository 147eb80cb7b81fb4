/*
 * Lists the project files of the configured folder and opens them. TabEdit copies the project
 * folder from APP_CONFIG and keeps the file list in a signal that starts empty; the list is filled
 * once on mount by list_projects, and one row is drawn per item. list_projects keeps the names
 * that pass is_project_name, pairs each with its sort_key, and orders them with newest_first. A
 * row click hands a page script to lib::util::eval_and_handle, while the toolbar's Open picks a
 * file and calls call_open_project directly.
 */
#include "view/edit.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "lib/util/bridge/runner.hpp"
#include "lib/util/open_project.hpp"
#include "model/data.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/escape.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/common.hpp"
#include "view/toolbar.hpp"

namespace view::edit {

namespace fs = std::filesystem;

namespace {

void open_from_custom_location() {
  auto picked = platform::desktop().pick_file("Vellora Project Files", "vxp");
  // A cancelled picker ends the action here.
  if (!picked) return;
  platform::console::out_line("Path picked " + model::json::quote(platform::display(*picked)));
  // A path whose native form is not valid UTF-8 is logged and dropped before call_open_project
  // sees it.
  if (!platform::text::is_utf8(picked->native())) {
    platform::console::err_line("Selected file path contains invalid Unicode characters!");
    return;
  }
  lib::util::call_open_project(picked->native());
}

ui::Node file_row(const FileItem& item) {
  // The displayed path sits inside single quotes in the script, so it is escaped as a JS string
  // literal. The script is built once per row and moved into the click handler.
  std::string script = " askOpenProject('" + platform::js_string_literal(platform::display(item.path)) + "'); ";
  return ui::el("li")
      .attr("class", "list-group-item")
      .attr("style", "cursor:pointer")
      .on("click", [script = std::move(script)] { ui::spawn(lib::util::eval_and_handle(script)); })
      .child(ui::el("span")
                 .attr("class", "news_link")
                 .child(ui::el("i").attr("class", "fa-solid fa-file-contract me-2").attr("style", "font-size: 1.5rem"))
                 .text(item.name));
}

}  // namespace

bool is_project_name(std::string_view file_name) { return platform::has_extension(file_name, "vxp"); }

unsigned __int128 sort_key(const fs::path& path) { return platform::birth_or_change_millis(path); }

std::vector<FileItem> list_projects(const std::string& folder) {
  if (folder.empty()) return {};
  std::vector<KeyedItem> found;
  for (auto& entry : platform::list_folder(folder)) {
    if (!is_project_name(entry.name)) continue;
    // The name keeps everything before the last '.', so "essay.final.vxp" becomes "essay.final";
    // is_project_name has already ensured that a '.' exists.
    found.push_back({sort_key(entry.path), FileItem{entry.name.substr(0, entry.name.rfind('.')), std::move(entry.path)}});
  }
  return newest_first(std::move(found));
}

std::vector<FileItem> newest_first(std::vector<KeyedItem> items) {
  // stable_sort with a descending comparison keeps entries with equal keys in directory order:
  // keys 5, 9, 5 for a, b, c give b, a, c.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.key > b.key; });
  std::vector<FileItem> out;
  out.reserve(items.size());
  // The keys are dropped once sorting is done, and the items are moved out rather than copied.
  for (auto& k : items) out.push_back(std::move(k.item));
  return out;
}

ui::Node EditToolbar() {
  namespace tb = view::toolbar;
  return tb::bar({tb::group({
      tb::button({.title = "Back", .aria = "Back", .icon = "fa-solid fa-arrow-left", .label = "Back"})
          .on("click", [] { ui::navigator().push(Route(Route::AppMenu)); }),
      tb::button({.title = "Open from custom location", .aria = "Open", .icon = "fa-solid fa-folder-open",
                  .label = "Open"})
          .on("click", open_from_custom_location),
      tb::button({.title = "Configure your project folder", .aria = "Config", .icon = "fa-solid fa-gear",
                  .label = "Config"})
          .on("click", [] { ui::navigator().push(Route(Route::TabConfig)); }),
  })});
}

ui::Node TabEdit() {
  const std::string folder = config_text(&model::data::AppConfig::project_folder);
  // The list starts empty and is only filled by the mount callback, so the first render shows no
  // rows.
  auto files = ui::use_signal([] { return std::vector<FileItem>{}; });
  // folder is captured by value, so the mount lists the folder read during this render.
  ui::use_mount([files, folder] { files.set(list_projects(folder)); });

  std::vector<ui::Node> rows;
  // Rows follow the signal's order, newest first.
  for (const auto& item : files.read()) rows.push_back(file_row(item));
  return ui::fragment({
      ui::component(EditToolbar),
      ui::el("div")
          .attr("class", "container mt-4 mb-4")
          .attr("style", "min-height: 100vh; overflow: hidden; margin-top: 70px !important;")
          .child(ui::el("h1").text("Project Files"))
          .child(ui::el("h4").text(folder))
          .child(ui::el("ul").attr("class", "list-group").children(std::move(rows))),
  });
}

}  // namespace view::edit
