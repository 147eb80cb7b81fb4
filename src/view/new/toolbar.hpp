// The marking toolbar and the progress footer: Back, Save, the exports, Add
// documents, the three run toggles and Help; the footer shows one name and one
// bar per submission a run is working on.
//
//   ui::component(view::new_::NewToolbar)       // rendered by the marking screen
//
// The runs it starts are looked up as a RunFunctions context (the real runs when
// none is provided), so tests can put in runs of their own.
#pragma once

#include <functional>
#include <string>

#include "lib/util/submissions.hpp"
#include "ui/node.hpp"
#include "ui/task.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

struct RunFunctions {
  std::function<ui::Task<>(UploadSignals)> upload = run_batch_upload;
  std::function<ui::Task<>(IdentifySignals)> identify = run_identify;
  std::function<ui::Task<>(MarkSignals)> mark = run_marking;
  std::function<ui::Task<>(lib::util::SubmissionsSignal)> add = add_documents;
};

ui::Node NewToolbar();

// A progress percentage as the footer writes it: the shortest decimal that reads
// back as the same value (30, 33.5).
std::string progress_width(double progress);

}  // namespace view::new_
