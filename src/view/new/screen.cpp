/*
 * Builds the marking screen. On first render it starts a fresh project unless one was just opened,
 * creates the screen's signals, and mounts effects that show the loading overlay, start the
 * one-second tick, request the class list and watch the table for Quit. Until the reference is
 * saved it shows the heading and selectors; afterwards the class and assessment links with
 * credits, the project folder and the submissions table. The timer slot and the loading overlay
 * render nothing while their flags are false.
 */
#include "view/new/screen.hpp"

#include <chrono>
#include <utility>

#include "cells.hpp"
#include "lib/util/save_project.hpp"
#include "lib/util/service/client.hpp"
#include "lib/util/store/store.hpp"
#include "lib/util/unsaved.hpp"
#include "platform/console.hpp"
#include "ui/scope.hpp"
#include "ui/sleep.hpp"
#include "view/credits.hpp"
#include "view/new/reference.hpp"
#include "view/new/table.hpp"
#include "view/new/toolbar.hpp"

namespace view::new_ {

using namespace model::data;

namespace {

// The cell values the screen reads at every render.
struct CellValues {
  std::string project_folder;
  bool is_ref_saved = false;
  std::string api_key;
};

// Each cell is read only when set: with no config the folder and key stay empty, and with no
// project is_ref_saved stays false, so the selectors are shown.
CellValues read_cells() {
  CellValues v;
  if (auto* config = APP_CONFIG.get()) {
    auto c = config->read();
    v.project_folder = c->project_folder;
    v.api_key = c->api_key;
  }
  if (auto* project = APP_PROJECT.get()) v.is_ref_saved = project->read()->is_ref_saved;
  return v;
}

// Entering without a project just opened starts a new one: nothing of a project
// opened or made earlier in this run may reach the new project's file.
void start_fresh_project() {
  lib::util::let_go_project_file();
  lib::util::forget_stored_project();
  if (auto* project = APP_PROJECT.get()) {
    *project->write() = ProjectFile{};
    return;
  }
  APP_PROJECT.set(ProjectFile{});
}

void copy_open_project(const ScreenSignals& s, const ui::Signal<SigFileOpen>& file_open) {
  platform::console::out_line("Loading Project and setting up signals");
  auto* project = APP_PROJECT.get();
  // With no project cell nothing is copied and the open signal keeps its value.
  if (!project) return;
  file_open.set({});
  // From here on the list is the entries' one home, until the screen goes.
  lib::util::keep_entries_in(s.list);
  // All four reference signals come from one read of the project, so the info line's names and ids
  // belong to the same project.
  auto open = project->read();
  s.class_name.set(open->class_name);
  s.class_id.set(open->class_id);
  s.ass_name.set(open->name);
  s.ass_id.set(open->id);
}

ui::Task<> tick(ScreenSignals s) {
  while (true) {
    // Elapsed grows by one per second only while the timer flag is set; turning the timer off
    // keeps the count, and this loop never resets it or ends on its own.
    if (s.timer.peek().value) s.elapsed.set({s.elapsed.peek().value + 1});
    co_await ui::sleep_for(std::chrono::seconds(1));
  }
}

ui::Node link(std::string href, std::string text) {
  return ui::el("a")
      .attr("class", "text-decoration-underline text-white")
      .attr("href", std::move(href))
      .attr("target", "_blank")
      .text(std::move(text));
}

ui::Node badge(ui::Node content) { return ui::el("span").attr("class", "badge bg-success me-2").child(std::move(content)); }

ui::Node InfoLine(const ScreenSignals& s) {
  const auto& credits = ui::use_context<ui::Signal<SigCredits>>();
  std::string base = lib::util::service_base_url();
  // The prefix is dropped for the link: an id "CLASS_12" gives "<base>/classes/12", while an id
  // without the prefix is used whole.
  std::string class_href = base + "/classes/" + without_prefix(s.class_id.read(), "CLASS_");
  std::string ass_href = base + "/tasks/" + without_prefix(s.ass_id.read(), "WORK_");
  return ui::el("div")
      .attr("class", "mb-2 d-flex justify-content-between")
      .child(ui::el("b").child(badge(ui::text("CLASS"))).child(link(std::move(class_href), s.class_name.read())))
      .child(ui::el("b")
                 .child(ui::el("span")
                            .attr("class", "badge bg-success me-2")
                            .child(ui::el("i").attr("class", "fa-solid fa-hand-holding-dollar me-2"))
                            .text("CREDITS"))
                 .child(ui::el("a")
                            .attr("class", "text-decoration-none text-white")
                            .child(ui::el("span")
                                       .attr("class", "badge bg-dark")
                                       .attr("style", "cursor: pointer; color: #CDDC39; font-size: 0.8rem")
                                       .attr("title", "Your current credits. Not a realtime data.")
                                       .text(view::credits_text(credits.read().value)))))
      .child(ui::el("b").child(badge(ui::text("ASSESSMENT"))).child(link(std::move(ass_href), s.ass_name.read())));
}

ui::Node TimerSlot(const ScreenSignals& s) {
  // The elapsed count is handed over as props, so TimerDisplay draws from the seconds alone.
  if (!s.timer.read().value) return ui::empty();
  return ui::component(TimerDisplay, TimerProps{s.elapsed.read().value});
}

ui::Node LoadingOverlay(const ScreenSignals& s) {
  if (!s.loading.read().value) return ui::empty();
  return ui::el("div")
      .attr("style",
            "position: fixed; inset: 0; top:0; right:0; bottom:0; left:0; display: flex; align-items: center; "
            "justify-content: center; background: rgba(0,0,0,0.9); z-index: 99999")
      .child(ui::el("div")
                 .attr("style", "text-align: center; color: white;")
                 .child(ui::el("img").attr("src", "/assets/loading.svg").attr("style", "width: 100px; height: auto;"))
                 .child(ui::el("h3").text(s.loading_message.read())));
}

}  // namespace

// Minutes and zero-padded seconds: 125 gives "2:05" and 59 gives "0:59"; minutes never roll into
// hours, so 3600 gives "60:00".
std::string timer_text(std::uint64_t seconds) {
  std::uint64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string without_prefix(std::string_view id, std::string_view prefix) {
  // Only one leading occurrence goes: "CLASS_CLASS_3" with prefix "CLASS_" gives "CLASS_3".
  if (id.starts_with(prefix)) id.remove_prefix(prefix.size());
  return std::string(id);
}

ui::Node TimerDisplay(const TimerProps& props) {
  return ui::el("div")
      .attr("style",
            "position: fixed; width: 100%; padding: 0.1rem; bottom: 50px; left:0; display: flex; justify-content: "
            "space-around; align-items: center; z-index: 99999")
      .child(ui::el("div")
                 .attr("style",
                       "width: 120px; padding: 10px; background: #000; font-weight: bold; border-radius: 10px; "
                       "color: white; text-align: center")
                 .child(ui::el("img").attr("src", "/assets/time.gif").attr("style", "width: 32px; height: auto;"))
                 .child(ui::el("span").attr("id", "timer").text(timer_text(props.seconds))));
}

ui::Node TabNew() {
  auto file_open = ui::use_context<ui::Signal<SigFileOpen>>();
  // An empty open path means no project was just opened, so the project cell is reset to an empty
  // ProjectFile once, on the first render.
  ui::use_once([&] {
    if (file_open.peek().value.empty()) start_fresh_project();
  });
  // The values follow the field order of ScreenSignals; the reference, class, list, timer and
  // elapsed signals are provided as context so that components below this one can read them, and
  // the rest stay local to the screen.
  ScreenSignals s{
      ui::use_context_provider([] { return ui::Signal<SigRefSaved>(SigRefSaved{false}); }),
      ui::use_context_provider([] { return ui::Signal<SigClassPicked>(SigClassPicked{false}); }),
      ui::use_context_provider([] { return lib::util::SubmissionsSignal(); }),
      ui::use_signal([] { return SigShowLoading{false}; }),
      ui::use_signal([] { return std::string(); }),
      ui::use_signal([] { return std::string("-1"); }),
      ui::use_signal([] { return std::string("-1"); }),
      ui::use_signal([] { return std::string(); }),
      ui::use_signal([] { return std::string(); }),
      ui::use_signal([] { return std::vector<lib::util::ClassItem>(); }),
      ui::use_signal([] { return std::vector<lib::util::AssItem>(); }),
      ui::use_context_provider([] { return ui::Signal<SigTimer>(SigTimer{false}); }),
      ui::use_context_provider([] { return ui::Signal<SigElapsed>(SigElapsed{0}); }),
  };
  ui::use_task_owner<MarkingTasks>();
  // A new project's entries live in the list from the start, an opened one's once
  // it is copied; either way they go back into the project when the screen goes.
  ui::use_mount([s, fresh = file_open.peek().value.empty()] {
    // fresh is fixed from the open path at the first render, so clearing file_open later does not
    // change which of the two ways the entries reached the list.
    if (fresh) lib::util::keep_entries_in(s.list);
    return [s] { lib::util::give_entries_back(s.list); };
  });
  const CellValues cells = read_cells();
  // The hook keeps the first render's value, so the mount below seeds ref_saved from the project
  // as it was when the screen appeared.
  const bool first_ref_saved = ui::use_hook([&] { return cells.is_ref_saved; });
  const bool saved = s.ref_saved.read().value;
  const std::string opened = file_open.peek().value;

  ui::use_mount([s, first_ref_saved] { s.ref_saved.set({first_ref_saved}); });
  ui::use_mount([s] { show_loading(s, CLASSES_MESSAGE); });
  // Runs whenever saved changes: an opened project's reference and entries are copied in once
  // saved is true, and a fresh project, whose open path is empty, copies nothing.
  ui::use_effect_on(saved, [s, file_open, saved, opened] {
    if (saved && !opened.empty()) copy_open_project(s, file_open);
  });
  ui::use_mount([s] { ui::spawn(tick(s)); });
  // The class list request runs after the four effects, under the overlay.
  ui::use_mount([s, key = cells.api_key] { ui::spawn(request_classes(s, key)); });
  // A later visit without a new open starts a new project.
  ui::use_mount([file_open] { return [file_open] { file_open.set({}); }; });
  // What a Quit would lose is asked of the table while this screen shows.
  ui::use_mount([s] {
    lib::util::watch_marking_table(s.ref_saved);
    return [] { lib::util::unwatch_marking_table(); };
  });

  ui::Node content = ui::el("div")
                         .attr("class", "container mt-4 mb-4")
                         .attr("style", "min-height: 100vh; overflow: hidden; margin-top: 70px !important;");
  if (!saved) {
    content = std::move(content).child(reference_heading(s)).child(ui::component(ReferenceSelectors, s));
  } else {
    content = std::move(content)
                  .child(ui::component(InfoLine, s))
                  .child(ui::el("div")
                             .attr("class", "badge bg-primary mt-0 mb-2")
                             .child(ui::el("i").attr("class", "fa-solid fa-folder me-2"))
                             .text(cells.project_folder))
                  .child(ui::component(SubmissionsTable, TableProps{s.list}));
  }
  // The timer and overlay come after the content; both are fixed in place with a high z-index, and
  // the overlay covers the whole window.
  return ui::fragment({
      ui::component(NewToolbar),
      std::move(content),
      ui::component(TimerSlot, s),
      ui::component(LoadingOverlay, s),
  });
}

}  // namespace view::new_
