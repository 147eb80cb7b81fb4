// The class and assessment reference of the marking screen, shown while the open
// project's reference is not saved: the heading with Sync Information, the two
// selectors and SAVE. Choices go into APP_PROJECT at once.
#pragma once

#include <string>

#include "ui/node.hpp"
#include "ui/task.hpp"
#include "view/new/screen.hpp"

namespace view::new_ {

inline constexpr const char* CLASSES_MESSAGE = "Fetching classes information from your account";
inline constexpr const char* ASSESSMENTS_MESSAGE = "Fetching assessments information for the selected class";

// The h3 with the Sync Information button and "Project Reference".
ui::Node reference_heading(const ScreenSignals& s);
// The class selector, the assessment selector (once a class is chosen) and SAVE.
ui::Node ReferenceSelectors(const ScreenSignals& s);

// Shows the loading overlay with its heading.
void show_loading(const ScreenSignals& s, std::string message);

// The class list request of a visit: the list, then the overlay hidden.
ui::Task<> request_classes(ScreenSignals s, std::string api_key);

}  // namespace view::new_
