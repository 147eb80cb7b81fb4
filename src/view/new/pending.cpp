// Placeholders of the runs until they are built: each does nothing but end its run.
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

}  // namespace view::new_
