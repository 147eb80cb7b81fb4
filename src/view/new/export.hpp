// The marking screen's exports: the submissions as CSV and as JSON, written into
// the project folder under the project's file stem. Each reports its own result
// by a notice and a console line.
#pragma once

#include <string>

#include "lib/util/submissions.hpp"
#include "platform/expected.hpp"

namespace view::new_ {

// The CSV text of the submissions, or the reason it could not be built.
platform::Expected<std::string> generate_csv_string(const lib::util::Submissions& submissions);

void export_csv(const lib::util::Submissions& submissions);
void export_json(const lib::util::Submissions& submissions);

}  // namespace view::new_
