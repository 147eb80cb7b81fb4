// Adding documents: a folder chosen by the user, walked without following
// links, becomes one new entry per accepted document not seen before.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/util/store/store.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "platform/walk.hpp"
#include "view/new/documents.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

namespace console = platform::console;

bool accepted_extension(std::string_view file_name) {
  static constexpr std::array<std::string_view, 5> kAccepted = {"docx", "pdf", "txt", "png", "jpg"};
  return std::any_of(kAccepted.begin(), kAccepted.end(),
                     [file_name](std::string_view ext) { return platform::has_extension(file_name, ext); });
}

bool accepted_size(std::uintmax_t size) { return size <= kMaxDocumentSize; }

KnownPaths::KnownPaths(const lib::util::Submissions& list) {
  names_.reserve(list.size());
  for (const auto& e : list) {
    const std::string_view path = e->path;
    names_.insert(path.substr(path.rfind('/') + 1));
  }
}

bool KnownPaths::holds_name(std::string_view name) const { return names_.contains(name); }

ui::Task<> add_documents(lib::util::SubmissionsSignal list) {
  auto folder = platform::desktop().pick_folder(std::nullopt);
  if (!folder) co_return;
  console::out_line("Path picked " + model::json::quote(folder->string()));

  const KnownPaths known(list.peek());
  lib::util::Submissions batch;
  // Standard-output lines are written in blocks (a system call for many files,
  // not one for each), and always before a standard-error line, so the order
  // stays.
  constexpr std::size_t kBlock = 64 * 1024;
  std::string lines;
  lines.reserve(kBlock + 8 * 1024);
  auto flush_lines = [&] {
    if (!lines.empty()) console::out(lines);
    lines.clear();
  };
  platform::walk(*folder, [&](const platform::WalkItem& item) {
    if (item.kind != platform::WalkItem::File) return;
    if (lines.size() >= kBlock) flush_lines();
    if (item.error) {
      flush_lines();
      console::err_line("Could not read metadata for " + platform::text::valid_utf8(item.path) + ": " +
                        model::json::quote(*item.error));
      return;
    }
    if (!accepted_size(item.size)) {
      lines += "Skipped file (too large > 20MB): ";
      lines += platform::text::valid_utf8(item.path);
      lines += '\n';
      return;
    }
    // An extension that is not UTF-8 can never be one of the accepted ones.
    if (!accepted_extension(item.name)) return;
    const bool name_is_text = platform::text::is_utf8(item.name);
    // A name that is not UTF-8 is looked up in the text form its path was stored in.
    if (name_is_text ? known.holds_name(item.name) : known.holds_name(platform::text::valid_utf8(item.name))) return;

    auto entry = std::make_shared<model::data::ProjectEntries>();
    entry->id = lib::util::gen_id("ATT_");
    entry->sid = lib::util::gen_id("SUB_");
    entry->path = platform::text::valid_utf8(item.path);
    entry->is_new = true;
    lines += "File picked ";
    model::json::append_quoted(lines, name_is_text ? item.name : std::string_view());
    lines += '\n';
    batch.push_back(std::move(entry));
  });
  flush_lines();

  const auto& before = list.peek();
  lib::util::Submissions next;
  next.reserve(before.size() + batch.size());
  next.insert(next.end(), before.begin(), before.end());
  next.insert(next.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  list.set(std::move(next));
}

}  // namespace view::new_
