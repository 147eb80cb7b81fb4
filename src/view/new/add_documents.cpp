// Adding documents: a folder chosen by the user, walked without following
// links, becomes one new entry per accepted document not seen before.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/walk.hpp"
#include "view/new/documents.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

namespace console = platform::console;

bool accepted_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // none, or a dot file
  std::string ext(file_name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 5> kAccepted = {"docx", "pdf", "txt", "png", "jpg"};
  return std::find(kAccepted.begin(), kAccepted.end(), ext) != kAccepted.end();
}

bool accepted_size(std::uintmax_t size) { return size <= kMaxDocumentSize; }

KnownPaths::KnownPaths(const lib::util::Submissions& list) {
  reversed_.reserve(list.size());
  for (const auto& e : list) reversed_.emplace_back(e->path.rbegin(), e->path.rend());
  std::sort(reversed_.begin(), reversed_.end());
}

bool KnownPaths::any_ends_with(std::string_view tail) const {
  // Reversed, "ends with" becomes "starts with": every reversed path with that
  // prefix sorts right from where the reversed tail would go.
  std::string key(tail.rbegin(), tail.rend());
  auto it = std::lower_bound(reversed_.begin(), reversed_.end(), key);
  return it != reversed_.end() && std::string_view(*it).starts_with(key);
}

ui::Task<> add_documents(lib::util::SubmissionsSignal list) {
  auto folder = platform::desktop().pick_folder(std::nullopt);
  if (!folder) co_return;
  console::out_line("Path picked " + model::json::quote(folder->string()));

  const KnownPaths known(list.peek());
  lib::util::Submissions batch;
  // Standard-output lines are written together (one system call, not one per
  // file), and always before a standard-error line, so the order stays.
  std::string lines;
  auto out_line = [&](std::string_view text) {
    lines += text;
    lines += '\n';
  };
  platform::walk(*folder, [&](const platform::WalkItem& item) {
    if (item.kind != platform::WalkItem::File) return;
    const std::string path = platform::display(item.path);
    if (item.error) {
      console::out(std::exchange(lines, {}));
      console::err_line("Could not read metadata for " + path + ": " + model::json::quote(*item.error));
      return;
    }
    if (!accepted_size(item.size)) {
      out_line("Skipped file (too large > 20MB): " + path);
      return;
    }
    // An extension that is not UTF-8 can never be one of the accepted ones.
    const std::string name = item.path.filename().native();
    if (!accepted_extension(name)) return;
    const bool name_is_text = platform::display(name) == name;
    if (known.any_ends_with(name_is_text ? name : std::string("Unknown File"))) return;

    model::data::ProjectEntries entry;
    entry.id = lib::util::gen_id("ATT_");
    entry.sid = lib::util::gen_id("SUB_");
    entry.path = path;
    entry.is_new = true;
    out_line("File picked " + model::json::quote(name_is_text ? name : std::string()));
    batch.push_back(lib::util::share_entry(std::move(entry)));
  });
  if (!lines.empty()) console::out(lines);

  auto next = list.peek();
  next.insert(next.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  list.set(std::move(next));
}

}  // namespace view::new_
