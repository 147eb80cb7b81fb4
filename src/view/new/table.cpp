#include "view/new/table.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>
#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "ui/scope.hpp"
#include "view/new/screen.hpp"

namespace view::new_ {

namespace console = platform::console;
using model::data::ProjectEntries;

namespace {

ui::Node status_image(const char* file, const char* title) {
  return ui::el("img")
      .attr("style", "width: 32px; height: auto;")
      .attr("title", title)
      .attr("src", std::string("/assets/") + file);
}

ui::Node action(const char* title, const char* icon, bool disabled) {
  return ui::el("button")
      .attr("class", "btn btn-small btn-secondary")
      .attr("title", title)
      .attr_if(disabled, "disabled")
      .child(ui::el("i").attr("class", icon));
}

// " askSave('<sid>'); " and its kin, the sid escaped for the quoted literal.
std::string dialog_snippet(const char* function, const std::string& sid) {
  return std::string(" ") + function + "('" + lib::util::escape_single_quoted(sid) + "'); ";
}

void confirm(const char* function, const std::string& sid) {
  ui::spawn_owned<MarkingTasks>(lib::util::eval_and_handle(dialog_snippet(function, sid)));
}

void open_feedback_page(const std::string& sid) {
  std::string url = lib::util::feedback_url("/feedback/", lib::util::feedback_id(sid));
  auto opened = platform::desktop().open_default(url);
  if (opened) return;
  console::err_line("Failed to open url '" + url + "': " + model::json::quote(opened.error()));
}

void open_document(const std::string& path) {
  auto opened = platform::desktop().open_default(path);
  if (opened) return;
  console::err_line("Failed to open file '" + path + "': " + model::json::quote(opened.error()));
}

// The entry the row was last given: when another comes, the name field is set to
// its stored name, while a render for a new position only leaves whatever is
// being typed alone.
struct EntryVersion {
  lib::util::Entry last;
};

ui::Node name_cell(const ProjectEntries& e, bool new_entry) {
  ui::Node cell = ui::el("td").attr("style", "min-width: 250px");
  bool editable = (e.is_uploaded || e.is_name_saved) && !e.is_auto_name;
  if (editable) {
    // The field's value is set only for a new entry, so a render for another
    // reason keeps what the teacher typed. The field itself stays: making it
    // anew would have the browser lay the whole table out again.
    ui::Node field = ui::el("input").attr("class", "form-control").attr("id", "name_" + e.sid).attr("value", e.name);
    if (new_entry) field = std::move(field).prop("value", e.name);
    return std::move(cell).child(std::move(field));
  }
  if (e.name.empty()) return cell;
  return std::move(cell).text(e.name);
}

}  // namespace

std::string file_name_of(const std::string& path) {
  std::filesystem::path p(path);
  if (!p.has_filename()) return "Unknown File";
  std::string name = p.filename().string();
  if (name == ".." || name == ".") return "Unknown File";
  return name;
}

ui::Node render_submission_row(const RowProps& props) {
  const ProjectEntries& e = *props.entry;
  auto& version = ui::use_hook([] { return EntryVersion{}; });
  const bool new_entry = version.last.get() != props.entry.get();
  if (new_entry) version.last = props.entry;
  const std::string sid = e.sid;

  ui::Node row = ui::el("tr");
  if (e.is_processing) row = std::move(row).attr("class", "table-danger");

  ui::Node number = ui::el("td")
                        .attr("class", e.is_new ? "text-end bg-warning" : "text-end ")
                        .text(std::to_string(props.position + 1));

  ui::Node status = ui::el("td");
  if (e.is_new) status = std::move(status).child(status_image("note.gif", "New File"));
  if (e.is_uploaded) status = std::move(status).child(status_image("submit.gif", "Uploaded File"));
  if (e.is_name_saved && !e.is_marked)
    status = std::move(status).child(status_image("identified.gif", "Name Identified File"));
  if (e.is_name_saved && e.is_marked)
    status = std::move(status).child(status_image("marked.gif", "Marked Submission"));

  bool unmarked = !e.is_marked;
  ui::Node actions =
      ui::el("td").child(ui::el("div")
                             .attr("class", "btn-group")
                             .child(action("Save and Finalized Name/ID", "fa-solid fa-floppy-disk",
                                           !e.is_uploaded && e.is_auto_name)
                                        .attr("id", "bname_" + sid)
                                        .on("click", [sid] { confirm("askSave", sid); }))
                             .child(action("Remove this Entry", "fa-solid fa-trash-can", false)
                                        .on("click", [sid] { confirm("askDeleteLocal", sid); }))
                             .child(action("View feedback", "fa-solid fa-eye", unmarked)
                                        .on("click", [sid] { open_feedback_page(sid); }))
                             .child(action("Manual marking again", "fa-solid fa-angles-up", unmarked)
                                        .attr("id", "bmanual_" + sid)
                                        .on("click", [sid] { confirm("askManual", sid); }))
                             .child(action("Sync feedback data with Server", "fa-solid fa-retweet", unmarked)
                                        .on("click", [sid] {
                                          auto list = ui::find_context<lib::util::SubmissionsSignal>();
                                          ui::spawn_owned<MarkingTasks>(sync_entry_feedback(sid, list));
                                        })));

  ui::Node path = ui::el("td").child(ui::el("div")
                                         .attr("class", "text-truncate col-10")
                                         .attr("title", e.path)
                                         .child(ui::el("a")
                                                    .attr("class", "text-decoration-underline")
                                                    .attr("style", "cursor:pointer")
                                                    .on("click", [p = e.path] { open_document(p); })
                                                    .text(file_name_of(e.path))));

  return std::move(row)
      .child(std::move(number))
      .child(std::move(status))
      .child(std::move(actions))
      .child(name_cell(e, new_entry))
      .child(std::move(path));
}

namespace {

// What the table keeps between list writes: the entries as last given to the rows
// (by position; each is still held by its row's slot, so an address is never
// reused while it is compared) and one slot per row, by id.
struct TableState {
  std::vector<const ProjectEntries*> shown;
  std::unordered_map<std::string, ui::Signal<RowProps>> slots;
  unsigned long layout = 0;  // counts the writes that made rows come, go or move
  lib::util::SubmissionsSignal list;
};

struct RowSlot {
  ui::Signal<RowProps> props;
  bool operator==(const RowSlot&) const = default;
};

ui::Node SubmissionRow(const RowSlot& slot) { return render_submission_row(slot.props.read()); }

// The body renders again only for a new layout; a row, only for its own entry.
struct BodyProps {
  std::shared_ptr<TableState> state;
  unsigned long layout = 0;
  bool operator==(const BodyProps&) const = default;
};

ui::Node TableBody(const BodyProps& props) {
  const TableState& st = *props.state;
  const auto& entries = st.list.peek();
  ui::Nodes rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) rows.push_back(ui::component(SubmissionRow, RowSlot{st.slots.at(e->id)}).key(e->id));
  return ui::el("tbody").children(std::move(rows));
}

bool same_layout(const TableState& st, const lib::util::Submissions& now) {
  if (st.shown.size() != now.size()) return false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i].get() != st.shown[i] && now[i]->id != st.shown[i]->id) return false;
  return true;
}

void give(TableState& st, std::size_t i, const lib::util::Entry& entry) {
  auto [it, fresh] = st.slots.try_emplace(entry->id, RowProps{i, entry});
  if (!fresh && !(it->second.peek() == RowProps{i, entry})) it->second.set(RowProps{i, entry});
  st.shown[i] = entry.get();
}

// Follows a list write: the rows whose entry changed get it; a new order lays
// the body out again.
void follow(TableState& st, const lib::util::Submissions& now) {
  if (same_layout(st, now)) {
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i].get() != st.shown[i]) give(st, i, now[i]);
    return;
  }
  st.shown.assign(now.size(), nullptr);
  std::unordered_map<std::string, ui::Signal<RowProps>> kept;
  for (std::size_t i = 0; i < now.size(); ++i) {
    give(st, i, now[i]);
    if (auto it = st.slots.find(now[i]->id); it != st.slots.end()) kept.insert(*it);
  }
  st.slots = std::move(kept);
  ++st.layout;
}

}  // namespace

ui::Node SubmissionsTable(const TableProps& props) {
  auto state = ui::use_hook([&] {
    auto st = std::make_shared<TableState>();
    st->list = props.list;
    return st;
  });
  const auto& list = props.list.read();
  if (list.empty()) {
    state->shown.clear();
    state->slots.clear();
    return ui::el("div").attr("class", "card card-body text-dark").text("No Student submissions yet. Try adding some documents.");
  }
  follow(*state, list);

  ui::Node head_row = ui::el("tr").attr("class", "table-dark");
  for (const char* title : {"#", "STATUS", "ACTION", "NAME/ID", "PATH"})
    head_row = std::move(head_row).child(ui::el("th").attr("class", "text-center").text(title));

  return ui::el("table")
      .attr("class", "table table-striped table-hover")
      .child(ui::el("thead").child(std::move(head_row)))
      .child(ui::component(TableBody, BodyProps{state, state->layout}));
}

ui::Task<> sync_entry_feedback(std::string sid, lib::util::SubmissionsSignal list) {
  std::int64_t score = 0;
  auto call = lib::util::fetch_feedback(lib::util::feedback_id(sid));
  auto fetched = co_await std::move(call);
  if (!fetched) {
    console::err_line("fetch_feedback error: " + lib::util::debug_form(fetched.error()));
    co_return;
  }
  try {
    auto value = nlohmann::json::parse(*fetched);
    if (value.is_object()) {
      auto overall = value.find("overall");
      if (overall != value.end() && overall->is_object()) {
        auto total = overall->find("total_score");
        if (total != overall->end() && total->is_number_integer()) {
          if (total->is_number_unsigned()) {
            auto u = total->get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) score = static_cast<std::int64_t>(u);
          } else {
            score = total->get<std::int64_t>();
          }
        }
      }
    }
  } catch (const nlohmann::json::parse_error& e) {
    console::err_line(std::string("Failed to parse JSON into dynamic value: ") + model::json::quote(e.what()));
  }
  std::string text = std::move(*fetched);
  lib::util::change_entries(
      list, [&](const ProjectEntries& e) { return e.sid == sid; },
      [&](ProjectEntries& e) {
        e.score = score;
        e.data = text;
      });
  lib::util::notify("success", "Entry data synced from server");
}

}  // namespace view::new_
