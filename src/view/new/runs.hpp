// The marking toolbar's runs and what it hands them: the submissions list, the
// run's busy and stop signals and the progress map that the footer draws.
//
//   RunSignals<SigToolUploading, SigToolCancel> s{list, busy, stop, progress};
//   ui::spawn(view::new_::run_batch_upload(s));     // a task bound to the toolbar
//
// A run reads the API key and the project fields itself. It ends by clearing its
// busy and stop signals.
#pragma once

#include <string>
#include <unordered_map>

#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace view::new_ {

// Submission id -> the item the footer shows while a run works on it.
using ProgressMap = std::unordered_map<std::string, model::data::ProgressInfo>;
using ProgressSignal = ui::Signal<ProgressMap>;

template <class Busy, class Stop>
struct RunSignals {
  lib::util::SubmissionsSignal list;
  ui::Signal<Busy> busy;
  ui::Signal<Stop> stop;
  ProgressSignal progress;
};

using UploadSignals = RunSignals<model::data::SigToolUploading, model::data::SigToolCancel>;
using IdentifySignals = RunSignals<model::data::SigToolIdentify, model::data::SigToolCancelIdent>;
using MarkSignals = RunSignals<model::data::SigToolMark, model::data::SigToolCancelMark>;

ui::Task<> run_batch_upload(UploadSignals s);
ui::Task<> run_identify(IdentifySignals s);
ui::Task<> run_marking(MarkSignals s);

// Asks for a folder and appends one new entry per new document found below it.
ui::Task<> add_documents(lib::util::SubmissionsSignal list);

}  // namespace view::new_
