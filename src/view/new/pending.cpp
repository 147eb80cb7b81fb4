// Placeholders of adding documents and the exports until they are built.
#include "view/new/export.hpp"
#include "view/new/runs.hpp"

namespace view::new_ {

ui::Task<> add_documents(lib::util::SubmissionsSignal) { co_return; }

platform::Expected<std::string> generate_csv_string(const lib::util::Submissions&) {
  return platform::Error{"not built yet"};
}
void export_csv(const lib::util::Submissions&) {}
void export_json(const lib::util::Submissions&) {}

}  // namespace view::new_
