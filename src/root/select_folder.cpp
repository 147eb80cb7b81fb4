/*
 * Shows a button that opens the desktop folder chooser and lists the regular files of the chosen
 * folder, both comma-joined and as list items. The click handler writes two signals, and the
 * render reads both.
 */
#include "root/select_folder.hpp"


#include <optional>
#include <system_error>
#include <utility>

#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "ui/scope.hpp"

namespace fs = std::filesystem;

namespace root {

// Keeps only entries whose type is regular. Their names are moved out of the list that list_folder
// returned.
std::vector<std::string> regular_file_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (auto& entry : platform::list_folder(folder))
    if (entry.type == fs::file_type::regular) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace root

ui::Node TabSelectFolder() {
  auto folder_text = ui::use_signal([] { return std::string(); });
  auto file_names = ui::use_signal([] { return std::vector<std::string>{}; });

  auto select = [folder_text, file_names] {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // When the working directory cannot be read, the chooser opens with no starting folder.
    auto picked = platform::desktop().pick_folder(ec ? std::nullopt : std::optional<fs::path>(cwd));
    if (!picked) {
      folder_text.set("No folder selected");
      // A cancelled pick clears the previous list so that no stale names stay on screen.
      file_names.set({});
      return;
    }
    folder_text.set(platform::display(*picked));
    file_names.set(root::regular_file_names(*picked));
  };

  std::string joined;
  std::vector<ui::Node> items;
  for (const auto& name : file_names.read()) {
    // The separator goes before every name but the first. Checking items as well keeps an empty
    // first name counted: names "" and "b" give ", b".
    if (!joined.empty() || !items.empty()) joined += ", ";
    joined += name;
    items.push_back(ui::el("li").text(name));
  }
  return ui::el("div")
      .child(ui::el("div").attr("class", "container mt-4 mb-4").child(ui::el("h1").text("Choose Folder")))
      .child(ui::el("button").attr("class", "btn btn-primary").on("click", select).text("Select Folder"))
      .child(ui::el("input")
                 .attr("class", "form-control mt-3")
                 .attr("type", "text")
                 .attr("readonly", "")
                 .prop("value", folder_text.read()))
      .child(ui::el("pre").text(joined))
      .child(ui::el("b").text("Files in selected folder:"))
      .child(ui::el("ul").children(std::move(items)));
}
