/*
 * Builds the marking toolbar and its progress footer. NewToolbar gathers the list and the
 * reference-saved flag from context, makes its own busy, stop and progress signals for the three
 * runs, and takes the run functions once from a RunFunctions context or from the defaults. Back
 * and Help are always shown. The other buttons appear only after the reference is saved. The three
 * run toggles go through press_toggle, which either starts a run with the shared signals or raises
 * that run's stop flag. ProgressFooter reads the busy flags and the progress map to show the
 * bottom bar while any run is busy. Click handlers read signals with peek at click time.
 */
#include "view/new/toolbar.hpp"

#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "cells.hpp"
#include "lib/util/bridge/runner.hpp"
#include "lib/util/notify.hpp"
#include "lib/util/save_project.hpp"
#include "lib/util/unsaved.hpp"
#include "model/json.hpp"
#include "platform/console.hpp"
#include "root/route.hpp"
#include "ui/router.hpp"
#include "ui/scope.hpp"
#include "view/new/export.hpp"
#include "view/toolbar.hpp"

namespace view::new_ {

namespace console = platform::console;
using namespace model::data;

namespace {

// Copies of this struct compare equal while the handles are the same. ProgressFooter receives it
// as props, so it renders again only when a signal it reads changes.
struct ToolbarSignals {
  lib::util::SubmissionsSignal list;
  ui::Signal<SigRefSaved> ref_saved;
  ui::Signal<SigToolUploading> upload_busy;
  ui::Signal<SigToolCancel> upload_stop;
  ui::Signal<SigToolIdentify> identify_busy;
  ui::Signal<SigToolCancelIdent> identify_stop;
  ui::Signal<SigToolMark> mark_busy;
  ui::Signal<SigToolCancelMark> mark_stop;
  // One map is shared by all three runs and read by the footer.
  ProgressSignal progress;
  bool operator==(const ToolbarSignals&) const = default;
};

// One member of the run toggle rule.
struct Toggle {
  // Shown when the list is empty; start_text is shown when a run begins.
  const char* empty_text;
  const char* start_text;
  // The notice that stays while a stopped run ends (none: no notice).
  const char* stop_text = nullptr;
};
// Upload and identify have no stop_text, so stopping them shows no notice; only marking leaves a
// permanent one.
constexpr Toggle UPLOAD{"Don't have any data to upload yet.", "Will upload recent files added. Tap again to stop uploading."};
constexpr Toggle IDENTIFY{"Don't have any data to identify yet.", "Will identify recent uploaded files. Tap again to stop."};
constexpr Toggle MARK{"Don't have any data to process yet.", "Will mark recent identified files. Tap again to stop.",
                      "Marking process cancelled. Please wait until current process completed."};

template <class Busy, class Stop, class Run>
void press_toggle(const Toggle& t, const lib::util::SubmissionsSignal& list, const ui::Signal<Busy>& busy,
                  const ui::Signal<Stop>& stop, const ProgressSignal& progress, const Run& run) {
  // This check comes first: with an empty list a click shows the empty text even while a run is
  // busy, and no stop is requested.
  if (list.peek().empty()) {
    lib::util::notify("warning", t.empty_text);
    return;
  }
  if (busy.peek().value) {
    // Busy is not cleared here, so the button keeps its stop look until the busy flag is reset
    // elsewhere.
    stop.set({true});
    if (t.stop_text) lib::util::notify_perm("warning", t.stop_text);
    return;
  }
  // Stop is reset after busy is set, so a stop left over from the previous run does not end the
  // new one at once.
  busy.set({true});
  stop.set({false});
  lib::util::notify("success", t.start_text);
  // Unlike the row tasks, the run is spawned with plain ui::spawn, and it receives the same list,
  // busy, stop and progress handles the toolbar reads.
  ui::spawn(lib::util::under_way(run(RunSignals<Busy, Stop>{list, busy, stop, progress})));
}

// The entries are written from the list that holds them (save_open_project).
void save_project(const ToolbarSignals& s) {
  console::out_line("Init Saving entries");
  std::string folder;
  // Without an APP_CONFIG the folder stays an empty string.
  if (auto* config = APP_CONFIG.get()) folder = config->read()->project_folder;
  auto done = lib::util::save_open_project(folder, /*encrypt=*/true, {}, s.ref_saved);
  // A failed lock is the only outcome that gets a notice here.
  if (!done.saved) lib::util::notify("warning", "Can't get Project data lock. Failed to save.");
}

void go_back(const ToolbarSignals& s) {
  // Once the reference is saved, Back asks the host dialog askProjectBack instead of navigating.
  // Before that, it goes straight to the app menu.
  if (s.ref_saved.peek().value) {
    ui::spawn(lib::util::eval_and_handle(" askProjectBack(); "));
    return;
  }
  ui::navigator().push(Route(Route::AppMenu));
}

constexpr const char* REFERENCE_HELP =
    "<p>Choose a project reference by selecting any available class and then the corresponding assessment. "
    "Configure the <b>rubric</b> and <b>all required information</b> using the web UI.</p>"
    "<p><b>Sync Information</b>: Use this option to fetch updated classes from the server if you have recently "
    "made adjustments to the reference.</p>"
    "<p><b>Save</b>: Click Save to store your project reference. Once saved, the reference cannot be modified. "
    "If you need to separate different student groups or repeat the process with a new cohort, create a new "
    "project.</p>";

constexpr const char* EMPTY_HELP = "<p>Use <b>Add documents</b> to add some files for student submissions.</p>";

constexpr const char* STEPS_HELP =
    "You can follow these steps to complete the marking process, which allows you to export the results to JSON "
    "or CSV:"
    "<ol>"
    "<li><i class=\"fa-solid fa-upload btn btn-dark text-warning\"></i> <b>Batch upload files</b>: This will "
    "upload new documents you just added previously.</li>"
    "<li><i class=\"fa-solid fa-users btn btn-dark text-warning\"></i> <b>Identify students</b>: Once uploaded, "
    "you can invoke this command to try identifying student names. You can also manually provide the names and "
    "use <span class=\"fa-solid fa-floppy-disk btn-small btn-secondary btn\"></span> to save the name.</li>"
    "<li><i class=\"fa-solid fa-play btn btn-dark text-warning\"></i> <b>Process queued submissions</b>: Once all "
    "student names are identified either automatically or manually, you can use this option to queue all "
    "available submissions for marking.</li>"
    "</ol>"
    "<hr>"
    "<p>Once the marking process is completed, you can use these actions below to control the results:</p>"
    "<p><i class=\"fa-brands fa-js btn btn-dark text-warning\"></i> <b>Export to JSON</b>: This will export your "
    "current submissions to JSON format in the project's folder.</p>"
    "<p><i class=\"fa-solid fa-file-csv btn btn-dark text-warning\"></i> <b>Export to CSV</b>: This will export "
    "your current submissions to CSV format in the project's folder.</p>"
    "<p><i class=\"fa-solid fa-floppy-disk btn btn-dark text-warning\"></i> <b>Save project</b>: Always make sure "
    "to save your project so that you won't lose your progress.</p>"
    "<hr>"
    "<p>Additionally, you can use these actions below to control the existing data within your submissions:</p>"
    "<p><i class=\"fa-solid fa-trash-can btn-small btn-secondary btn\"></i> <b>Remove this entry</b>: This will "
    "delete the selected submission either from the local list or the server's database.</p>"
    "<p><i class=\"fa-solid fa-eye btn-small btn-secondary btn\"></i> <b>View feedback</b>: This will open the "
    "live feedback on the server in a new window.</p>"
    "<p><i class=\"fa-solid fa-angles-up btn-small btn-secondary btn\"></i> <b>Manual marking</b>: This will "
    "invoke the marking process again manually.</p>"
    "<p><i class=\"fa-solid fa-retweet btn-small btn-secondary btn\"></i> <b>Sync feedback</b>: This will sync "
    "feedback data from the server.</p>";

void show_help(const ToolbarSignals& s) {
  // Exactly one help text is shown, checked in order: no saved reference, then an empty list, then
  // the marking steps.
  if (!s.ref_saved.peek().value) return lib::util::alert(REFERENCE_HELP);
  if (s.list.peek().empty()) return lib::util::alert(EMPTY_HELP);
  lib::util::alert(STEPS_HELP);
}

// Red while the run is busy, so the same button reads as "stop".
const char* toggle_class(bool busy) { return busy ? "btn btn-danger" : "btn btn-outline-dark text-warning"; }

// The footer, while a run is busy: the names and the bars of the progress map.
ui::Node ProgressFooter(const ToolbarSignals& s) {
  // All three busy flags are read before returning, so the footer subscribes to each one and
  // appears as soon as any run starts.
  if (!s.upload_busy.read().value && !s.identify_busy.read().value && !s.mark_busy.read().value) return ui::empty();
  const ProgressMap& items = s.progress.read();
  ui::Node message = ui::el("div").attr("id", "progress_message").child(
      ui::el("img").attr("src", "/assets/upload.gif").attr("style", "width: 32px; height: auto;"));
  ui::Node bars = ui::el("div")
                      .attr("id", "progress_total")
                      .attr("class", "progress")
                      .attr("style", "height: 10px; border: solid 1px #666; width: 30vw")
                      .attr("role", "progressbar");
  for (const auto& [id, item] : items) {
    message = std::move(message).text(item.name);
    // Each progress item adds one bar, its width taken from progress_width.
    bars = std::move(bars).child(ui::el("div")
                                     .attr("class", "progress-bar bg-success")
                                     .attr("style", "width: " + progress_width(item.progress) + "%"));
  }
  return ui::el("div")
      .attr("style",
            "position: fixed; width: 100%; padding: 0.1rem; bottom: 0; left:0; display: flex; justify-content: "
            "space-around; align-items: center; background: rgba(0,0,0,0.9); z-index: 99999")
      .child(ui::el("div").attr("style", "width: 50%").child(std::move(message)))
      .child(std::move(bars));
}

}  // namespace

// Fixed notation without a precision gives the shortest form that reads back to the same value:
// 30.0 gives "30" and 33.5 gives "33.5". 400 characters hold any finite double in fixed form. If
// conversion still fails, the bar gets width "0".
std::string progress_width(double progress) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, progress, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

ui::Node NewToolbar() {
  ToolbarSignals s{
      ui::use_context<lib::util::SubmissionsSignal>(),
      ui::use_context<ui::Signal<SigRefSaved>>(),
      ui::use_signal([] { return SigToolUploading{false}; }),
      ui::use_signal([] { return SigToolCancel{false}; }),
      ui::use_signal([] { return SigToolIdentify{false}; }),
      ui::use_signal([] { return SigToolCancelIdent{false}; }),
      ui::use_signal([] { return SigToolMark{false}; }),
      ui::use_signal([] { return SigToolCancelMark{false}; }),
      ui::use_signal([] { return ProgressMap{}; }),
  };
  // The hook runs once, so a RunFunctions context that changes after the first render is not
  // picked up. The click handlers capture runs by reference, so they rely on this hook's storage
  // staying in place for the toolbar's life.
  const RunFunctions& runs = ui::use_hook([] {
    auto* given = ui::try_find_context<RunFunctions>();
    return given ? *given : RunFunctions{};
  });
  using view::toolbar::button;
  using view::toolbar::ButtonSpec;

  std::vector<ui::Node> left;
  left.push_back(button({.title = "Back", .aria = "Back", .icon = "fa-solid fa-arrow-left", .label = "Back"})
                     .on("click", [s] { go_back(s); }));
  // The busy and stop flags are read only inside this branch, so the toolbar subscribes to them
  // only after the reference is saved.
  if (s.ref_saved.read().value) {
    bool uploading = s.upload_busy.read().value;
    bool identifying = s.identify_busy.read().value;
    bool marking = s.mark_busy.read().value;
    // Marking's stop flag is read so its button disables while a stopped run is winding down.
    bool mark_stopping = s.mark_stop.read().value;
    left.push_back(button({.title = "Save project", .aria = "Save", .icon = "fa-solid fa-floppy-disk", .label = "Save"})
                       .on("click", [s] { save_project(s); }));
    // An empty label still adds an empty spacing span, whereas nullopt, as on the run buttons,
    // adds none.
    left.push_back(button({.title = "Export to JSON", .aria = "None", .icon = "fa-brands fa-js", .label = ""})
                       .on("click", [s] { export_json(s.list.peek()); }));
    left.push_back(button({.title = "Export to CSV", .aria = "None", .icon = "fa-solid fa-file-csv", .label = ""})
                       .on("click", [s] { export_csv(s.list.peek()); }));
    left.push_back(ui::el("div").attr("class", "vr"));
    left.push_back(button({.title = "Add documents", .aria = "None", .icon = "fa-solid fa-file-circle-plus", .label = std::nullopt})
                       .on("click", [s, &runs] { ui::spawn(runs.add(s.list)); }));
    left.push_back(button({.title = uploading ? "Stop Batch upload" : "Batch upload files",
                           .aria = "None",
                           .icon = "fa-solid fa-upload",
                           .label = std::nullopt,
                           .classes = toggle_class(uploading)})
                       .on("click", [s, &runs] {
                         press_toggle(UPLOAD, s.list, s.upload_busy, s.upload_stop, s.progress, runs.upload);
                       }));
    left.push_back(button({.title = identifying ? "Stop Identify" : "Identify students",
                           .aria = "None",
                           .icon = "fa-solid fa-users",
                           .label = std::nullopt,
                           .classes = toggle_class(identifying)})
                       .attr_if(uploading, "disabled")
                       .on("click", [s, &runs] {
                         press_toggle(IDENTIFY, s.list, s.identify_busy, s.identify_stop, s.progress, runs.identify);
                       }));
    // While a stopped run is still finishing, the title falls back to "Process queued entries",
    // but the class stays red and the button is disabled.
    left.push_back(button({.title = marking && !mark_stopping ? "Stop Marking" : "Process queued entries",
                           .aria = "None",
                           .icon = "fa-solid fa-play",
                           .label = std::nullopt,
                           .classes = toggle_class(marking)})
                       .attr_if(uploading || mark_stopping, "disabled")
                       .on("click", [s, &runs] {
                         press_toggle(MARK, s.list, s.mark_busy, s.mark_stop, s.progress, runs.mark);
                       }));
  }
  ui::Node right = ui::el("div").attr("class", "me-2").child(
      button({.title = "Help", .aria = "None", .icon = "fa-solid fa-question", .label = std::nullopt}).on("click", [s] { show_help(s); }));

  return ui::fragment({
      view::toolbar::bar({view::toolbar::group(std::move(left)), std::move(right)}, "d-flex justify-content-between"),
      ui::component(ProgressFooter, s),
  });
}

}  // namespace view::new_
