// Actions on one submission, confirmed in a page dialog of the marking screen:
// mark it again, save a corrected student name, delete it.
//
//   ui::spawn(lib::util::call_manual(sid, list));     // from the dispatcher, below the marking screen
//   lib::util::call_delete_local(sid);                // looks the list up itself
//
// Each finds its entries again by sid after every wait and replaces the list whole
// (copy, change, set back with no wait in between), so runs side by side keep
// each other's changes.
#pragma once

#include <string>
#include <vector>

#include "lib/util/submissions.hpp"
#include "model/data.hpp"
#include "ui/task.hpp"

namespace lib::util {

ui::Task<> call_manual(std::string sid, SubmissionsSignal list);
ui::Task<> call_save(std::string sid, std::string name, SubmissionsSignal list);
void call_delete_local(std::string sid);

// The API key of the configuration (empty when there is none yet).
std::string current_api_key();

}  // namespace lib::util
