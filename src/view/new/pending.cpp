// Placeholders of the runs, adding documents and the exports until they are built:
// each does nothing but end its run.
#include "view/new/export.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

namespace {
template <class S>
ui::Task<> end_run(S s) {
  s.busy.set({false});
  s.stop.set({false});
  co_return;
}
}  // namespace

ui::Task<> run_batch_upload(UploadSignals s) { return end_run(std::move(s)); }
ui::Task<> run_identify(IdentifySignals s) { return end_run(std::move(s)); }
ui::Task<> run_marking(MarkSignals s) { return end_run(std::move(s)); }
ui::Task<> add_documents(lib::util::SubmissionsSignal) { co_return; }

platform::Expected<std::string> generate_csv_string(const lib::util::Submissions&) {
  return platform::Error{"not built yet"};
}
void export_csv(const lib::util::Submissions&) {}
void export_json(const lib::util::Submissions&) {}

}  // namespace view::new_
