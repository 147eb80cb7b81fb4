/*
 * Drives the project-reference part of the marking screen: a class selector, an assessment
 * selector shown once a class is picked, and SAVE. All state lives in the ScreenSignals that
 * handlers and tasks copy; loading and loading_message drive an overlay that show_loading raises
 * and hide_loading drops when a fetch ends. Choosing a class clears any chosen assessment and
 * fetches that class's assessments, while the sync button refetches classes and resets both
 * choices to "-1". Fetch tasks are spawned owned by MarkingTasks, and the chosen titles and ids
 * are also written into the open project when APP_PROJECT holds one.
 */
#include "view/new/reference.hpp"

#include <algorithm>
#include <utility>

#include "cells.hpp"
#include "lib/util/actions.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/service/requests.hpp"
#include "platform/console.hpp"
#include "ui/page.hpp"
#include "ui/scope.hpp"

namespace view::new_ {

namespace console = platform::console;

namespace {

// Both the flag and the message are cleared, so the next show_loading always brings its own text.
void hide_loading(const ScreenSignals& s) {
  s.loading.set({false});
  s.loading_message.set("");
}

// Applies a class list reply; a failed or refused one leaves the list as it was.
void take_classes(const ScreenSignals& s, const lib::util::Result<lib::util::ClassResp>& reply) {
  // A transport error and a refused reply (nonzero code) are logged apart, and neither touches
  // classes.
  if (!reply) {
    console::err_line("fetch_classes error: " + lib::util::debug_form(reply.error()));
    return;
  }
  if (reply->code != 0) {
    console::out_line("Failed to fetch classes: code=" + std::to_string(reply->code));
    return;
  }
  console::out_line("Classes fetched");
  s.classes.set(reply->result);
}

// Unlike request_classes, this resets the class choice after any reply, even a failed one, both in
// the signals and in the page's f_class select, so the two agree on "-1".
ui::Task<> refresh_classes(ScreenSignals s, std::string api_key) {
  auto call = lib::util::fetch_class(std::move(api_key));
  auto reply = co_await std::move(call);
  take_classes(s, reply);
  s.class_picked.set({false});
  s.ref_saved.set({false});
  s.class_id.set("-1");
  (void)ui::eval_on_page("$('#f_class').val('-1')");
  hide_loading(s);
}

// The assessments of a class go only under that class: a reply that comes after
// the teacher chose another one is dropped, and the overlay waits for the reply
// of the class chosen now (or goes, when no class is chosen and none will come).
ui::Task<> request_assessments(ScreenSignals s, std::string api_key, std::string class_id) {
  // class_id is passed as a copy, not moved, because it is compared with the current choice after
  // the wait.
  auto call = lib::util::fetch_assessment(std::move(api_key), class_id);
  auto reply = co_await std::move(call);
  // For example, the teacher picks A and then B, and A's reply arrives late: class_id now reads B,
  // so A's list is dropped and the overlay stays for B's reply.
  if (s.class_id.peek() != class_id) {
    console::out_line("Assessments of " + class_id + " dropped: another class is chosen");
    if (s.class_id.peek() == "-1") hide_loading(s);
    co_return;
  }
  if (!reply) {
    console::err_line("fetch_assessment error: " + lib::util::debug_form(reply.error()));
  } else if (reply->code != 0) {
    console::out_line("Failed to fetch assessment: code=" + std::to_string(reply->code));
  } else {
    console::out_line("Assessment fetched");
    s.assessments.set(reply->result);
  }
  // The overlay goes after success, error or refusal alike, so a failed fetch cannot leave the
  // screen covered.
  hide_loading(s);
}

// An assessment belongs to its class: a new class starts with none chosen, in
// the signals, in the open project and on the page, and offers only its own
// assessments once they come, so SAVE cannot pass with another class's one.
void forget_assessment(const ScreenSignals& s) {
  // "-1" is the value of each selector's placeholder option, so it means that nothing is chosen.
  s.ass_id.set("-1");
  s.ass_name.set("");
  s.assessments.set({});
  if (auto* project = APP_PROJECT.get()) {
    auto open = project->write();
    open->name.clear();
    open->id.clear();
  }
  (void)ui::eval_on_page("$('#f_ass').val('-1')");
}

// Choosing the placeholder only hides the assessment selector; an assessment reply still pending
// then sees "-1" and drops the overlay itself.
void choose_class(const ScreenSignals& s, const std::string& v) {
  console::out_line("Selected Class " + v);
  s.class_id.set(v);
  if (v == "-1") {
    s.class_picked.set({false});
    return;
  }
  s.class_picked.set({true});
  forget_assessment(s);
  const auto& classes = s.classes.peek();
  // An id missing from the class list still starts the fetch, but leaves class_name and the
  // project as they were.
  auto it = std::find_if(classes.begin(), classes.end(), [&](const auto& c) { return c.id == v; });
  if (it != classes.end()) {
    std::string title = it->title;
    s.class_name.set(title);
    console::out_line("Selected Class title: " + title);
    if (auto* project = APP_PROJECT.get()) {
      auto open = project->write();
      open->class_name = title;
      open->class_id = v;
    }
  }
  // The key is read at the moment of the change, so a key replaced meanwhile is the one used.
  show_loading(s, ASSESSMENTS_MESSAGE);
  ui::spawn_owned<MarkingTasks>(request_assessments(s, lib::util::current_api_key(), v));
}

void choose_assessment(const ScreenSignals& s, const std::string& v) {
  console::out_line("Selected Ass " + v);
  s.ass_id.set(v);
  // The placeholder is only recorded in ass_id, and confirm_reference then refuses SAVE because of
  // it.
  if (v == "-1") return;
  const auto& items = s.assessments.peek();
  auto it = std::find_if(items.begin(), items.end(), [&](const auto& a) { return a.id == v; });
  if (it == items.end()) return;
  std::string title = it->title;
  s.ass_name.set(title);
  console::out_line("Selected Ass title: " + title);
  if (auto* project = APP_PROJECT.get()) {
    auto open = project->write();
    open->name = title;
    open->id = v;
  }
}

// Both checks run before the page script askProjectNew() is started, and the class check comes
// first, so a screen with no class picked gets the class warning.
void confirm_reference(const ScreenSignals& s) {
  if (!s.class_picked.peek().value) {
    lib::util::notify("warning", "Pick a class and its assessment first.");
    return;
  }
  if (s.ass_id.peek() == "-1") {
    lib::util::notify("warning", "Pick an assessment first.");
    return;
  }
  ui::spawn_owned<MarkingTasks>(lib::util::eval_and_handle(" askProjectNew(); "));
}

template <class Item>
ui::Node selector(const char* id, const char* first, const std::vector<Item>& items) {
  // The placeholder option "-1" always comes first, and reserve makes room for it plus one option
  // per item.
  ui::Node select = ui::el("select").attr("id", id).attr("class", "form-control");
  select = std::move(select).reserve(items.size() + 1).child(ui::el("option").attr("value", "-1").text(first));
  for (const auto& item : items) select = std::move(select).child(ui::el("option").attr("value", item.id).text(item.title));
  return select;
}

}  // namespace

void show_loading(const ScreenSignals& s, std::string message) {
  s.loading.set({true});
  s.loading_message.set(std::move(message));
}

// The first load of classes: unlike refresh_classes, it keeps whatever choice is made.
ui::Task<> request_classes(ScreenSignals s, std::string api_key) {
  auto call = lib::util::fetch_class(std::move(api_key));
  auto reply = co_await std::move(call);
  take_classes(s, reply);
  hide_loading(s);
}

ui::Node reference_heading(const ScreenSignals& s) {
  return ui::el("h3")
      .child(ui::el("button")
                 .attr("class", "me-2 btn btn-outline-light text-white")
                 .attr("title", "Sync Information")
                 .attr("aria-label", "None")
                 .on("click",
                     [s] {
                       // The overlay is raised before the spawn and stays until refresh_classes
                       // drops it.
                       show_loading(s, CLASSES_MESSAGE);
                       ui::spawn_owned<MarkingTasks>(refresh_classes(s, lib::util::current_api_key()));
                     })
                 .child(ui::el("i").attr("class", "fa-solid fa-rotate")))
      .text("Project Reference");
}

ui::Node ReferenceSelectors(const ScreenSignals& s) {
  std::vector<ui::Node> parts;
  parts.push_back(ui::el("b").text("CLASS"));
  parts.push_back(selector("f_class", "-- Select a class --", s.classes.read())
                      .on("change", [s](const ui::Event& e) { choose_class(s, e.value); }));
  // Reading class_picked subscribes this render, so the assessment selector appears or goes as the
  // class choice changes.
  if (s.class_picked.read().value) {
    parts.push_back(ui::el("b").attr("class", "mt-2 d-block").text("ASSESSMENT"));
    parts.push_back(selector("f_ass", "-- Select an assessment --", s.assessments.read())
                        .on("change", [s](const ui::Event& e) { choose_assessment(s, e.value); }));
  }
  parts.push_back(ui::el("button")
                      .attr("title", "Save reference")
                      .attr("class", "btn btn-small btn-secondary")
                      .on("click", [s] { confirm_reference(s); })
                      .child(ui::el("i").attr("class", "fa-solid fa-floppy-disk me-2"))
                      .text("SAVE"));
  return ui::fragment(std::move(parts));
}

}  // namespace view::new_
