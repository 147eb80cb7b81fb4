/*
 * Renders the submissions table and the actions of its rows. SubmissionsTable shows a card when
 * the list is empty; otherwise it builds the header and a keyed list whose rows come from
 * render_submission_row, one per entry. Each row's buttons either run a host dialog through
 * eval_and_handle, open the feedback page or the file with the desktop's default opener, or start
 * sync_entry_feedback. That task fetches the feedback again and writes its score and text into the
 * matching entries of the shared list. Row tasks are spawned under the MarkingTasks tag, and a
 * per-row hook keeps the name field's typed value across renders.
 */
#include "view/new/table.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "lib/util/bridge/escape.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "lib/util/unsaved.hpp"
#include "model/feedback.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "platform/desktop.hpp"
#include "ui/scope.hpp"
#include "view/new/screen.hpp"

namespace view::new_ {

namespace console = platform::console;
using model::data::ProjectEntries;

namespace {

// The picture is loaded from /assets/, and its title is the tooltip that explains the status.
ui::Node status_image(const char* file, const char* title) {
  return ui::el("img")
      .attr("style", "width: 32px; height: auto;")
      .attr("title", title)
      .attr("src", std::string("/assets/") + file);
}

// The disabled attribute is added only when disabled is true, so an enabled button carries no
// attribute at all.
ui::Node action(const char* title, const char* icon, bool disabled) {
  return ui::el("button")
      .attr("class", "btn btn-small btn-secondary")
      .attr("title", title)
      .attr_if(disabled, "disabled")
      .child(ui::el("i").attr("class", icon));
}

// " askSave('<sid>'); " and its kin, the sid escaped for the quoted literal.
std::string dialog_snippet(const char* function, const std::string& sid) {
  // For example, with "askSave" and the sid s1 this gives " askSave('s1'); ".
  return std::string(" ") + function + "('" + lib::util::escape_single_quoted(sid) + "'); ";
}

// Spawning under MarkingTasks rather than the row means the dialog task keeps running if the row
// is removed while it waits.
void confirm(const char* function, const std::string& sid) {
  ui::spawn_owned<MarkingTasks>(lib::util::eval_and_handle(dialog_snippet(function, sid)));
}

// A failure to open the page is only written to the console; the user gets no notice.
void open_feedback_page(const std::string& sid) {
  std::string url = lib::util::feedback_url("/feedback/", lib::util::feedback_id(sid));
  auto opened = platform::desktop().open_default(url);
  if (opened) return;
  console::err_line("Failed to open url '" + url + "': " + model::json::quote(opened.error()));
}

// Only ever as a local file: a "path" that is a web address must not reach the browser.
void open_document(const std::string& path) {
  auto uri = platform::file_uri(path);
  // A path that cannot be made into a file URI becomes a failed Status, so both kinds of failure
  // share the one logging line below.
  auto opened = uri ? platform::desktop().open_default(*uri) : platform::Status(platform::Error{uri.error()});
  if (opened) return;
  console::err_line("Failed to open file '" + path + "': " + model::json::quote(opened.error()));
}

// The stored name the row's field was last set to: the field is set again only
// when the stored name itself changes, so what the teacher types outlives the
// entry's other changes (a run taking and releasing it) and every other render.
struct ShownName {
  // Starts empty, so a row's first render always counts as a name change and fills the field.
  std::optional<std::string> last;
};

ui::Node name_cell(const ProjectEntries& e, bool name_changed) {
  ui::Node cell = ui::el("td").attr("style", "min-width: 250px");
  // The field is editable only for an uploaded or name-saved entry whose name was not set
  // automatically; every other entry shows plain text.
  bool editable = (e.is_uploaded || e.is_name_saved) && !e.is_auto_name;
  if (editable) {
    // The field itself stays: making it anew would have the browser lay the
    // whole table out again.
    ui::Node field = ui::el("input").attr("class", "form-control").attr("id", "name_" + e.sid).attr("value", e.name);
    // The value property overwrites whatever is typed in the field, so it is set only when the
    // stored name changed; the value attribute alone does not replace live input.
    if (name_changed) field = std::move(field).prop("value", e.name);
    return std::move(cell).child(std::move(field));
  }
  // An empty name leaves the cell with no text node.
  if (e.name.empty()) return cell;
  return std::move(cell).text(e.name);
}

}  // namespace

std::string file_name_of(const std::string& path) {
  std::filesystem::path p(path);
  // "/a/b/" has no filename and gives "Unknown File", as does an empty path; "a/.." yields ".."
  // and is caught by the next check.
  if (!p.has_filename()) return "Unknown File";
  std::string name = p.filename().string();
  if (name == ".." || name == ".") return "Unknown File";
  return name;
}

ui::Node render_submission_row(const RowProps& props) {
  const ProjectEntries& e = *props.value;
  // The hook lives as long as this row, and rows are keyed by entry id, so the stored name follows
  // its entry when rows move.
  auto& shown = ui::use_hook([] { return ShownName{}; });
  const bool name_changed = shown.last != e.name;
  if (name_changed) shown.last = e.name;
  // The click handlers below capture this copy by value, so they do not depend on the entry object
  // that a later list write may replace.
  const std::string sid = e.sid;

  ui::Node row = ui::el("tr");
  if (e.is_processing) row = std::move(row).attr("class", "table-danger");

  ui::Node number = ui::el("td")
                        .attr("class", e.is_new ? "text-end bg-warning" : "text-end ")
                        .text(std::to_string(props.index + 1));

  ui::Node status = ui::el("td");
  if (e.is_new) status = std::move(status).child(status_image("note.gif", "New File"));
  // The images are not exclusive: a new, uploaded entry shows two of them.
  if (e.is_uploaded) status = std::move(status).child(status_image("submit.gif", "Uploaded File"));
  if (e.is_name_saved && !e.is_marked)
    status = std::move(status).child(status_image("identified.gif", "Name Identified File"));
  if (e.is_name_saved && e.is_marked)
    status = std::move(status).child(status_image("marked.gif", "Marked Submission"));

  bool unmarked = !e.is_marked;
  // Save is disabled only for an auto-named entry that is not uploaded. Remove is always enabled.
  // View, manual marking and sync stay disabled until the entry is marked.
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
                                          // The list is looked up when the click happens rather
                                          // than captured at render time.
                                          auto list = ui::find_context<lib::util::SubmissionsSignal>();
                                          ui::spawn_owned<MarkingTasks>(lib::util::under_way(sync_entry_feedback(sid, list)));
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
      .child(name_cell(e, name_changed))
      .child(std::move(path));
}

namespace {

// The key is a view into the entry's id, so it stays valid only while that entry is alive.
std::string_view entry_key(const lib::util::Entry& e) { return e->id; }

}  // namespace

ui::Node SubmissionsTable(const TableProps& props) {
  // read() subscribes the table to the list, so it switches between the card and the table
  // whenever the list changes.
  if (props.list.read().empty())
    return ui::el("div").attr("class", "card card-body text-dark").text("No Student submissions yet. Try adding some documents.");

  ui::Node head_row = ui::el("tr").attr("class", "table-dark");
  // These five headings line up in order with the five cells each row appends.
  for (const char* title : {"#", "STATUS", "ACTION", "NAME/ID", "PATH"})
    head_row = std::move(head_row).child(ui::el("th").attr("class", "text-center").text(title));

  return ui::el("table")
      .attr("class", "table table-striped table-hover")
      .child(ui::el("thead").child(std::move(head_row)))
      .child(ui::keyed_list(props.list, entry_key, render_submission_row, "tbody"));
}

ui::Task<> sync_entry_feedback(std::string sid, lib::util::SubmissionsSignal list) {
  if (!lib::util::lists_sid(list.peek(), sid)) co_return;  // removed before the click reached the host
  auto call = lib::util::fetch_feedback(lib::util::feedback_id(sid));
  // Every path that fails below leads to the warning and leaves the list as it was.
  auto fetched = co_await std::move(call);
  // Only a JSON object is feedback: a proxy's error page or a portal's login
  // page must not take the place of good feedback.
  std::optional<model::data::Feedback> feedback;
  // A fetch error and a parse error are both logged. A parsed value that is not an object is
  // dropped without any log.
  if (!fetched) {
    console::err_line("fetch_feedback error: " + lib::util::debug_form(fetched.error()));
  } else if (auto read = model::data::read_feedback(*fetched)) {
    if (read->value.is_object()) feedback = std::move(*read);
  } else {
    console::err_line("Failed to parse JSON into dynamic value: " + read.error());
  }
  if (!feedback) {
    lib::util::notify("warning", "Feedback could not be fetched. Nothing was changed.");
    co_return;
  }
  // Feedback without a total score stores a score of 0.
  const std::int64_t score = feedback->total_score.value_or(0);
  // The raw fetched text is stored as-is rather than re-serialized from the parsed value; fetched
  // is not used after this move.
  std::string text = std::move(*fetched);
  // If no entry matches any more because it was removed during the fetch, nothing is changed, yet
  // the success notice below still shows.
  lib::util::change_entries(
      list, [&](const ProjectEntries& e) { return e.sid == sid; },
      [&](ProjectEntries& e) {
        e.score = score;
        e.data = text;
      });
  lib::util::notify("success", "Entry data synced from server");
}

}  // namespace view::new_
