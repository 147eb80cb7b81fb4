// The configuration screen at "/tab_config": the account shown read-only, the
// project folder typed or picked and stored with the toolbar's Save, and a fixed,
// disabled sample of the storage settings.
#pragma once

#include <string>

#include "ui/node.hpp"
#include "ui/signal.hpp"

namespace view::config {

// The folder as typed or picked; provided by TabConfig to its toolbar.
using FolderText = ui::Signal<std::string>;

ui::Node TabConfig();
ui::Node ConfigToolbar();

// Save of the toolbar: checks the folder, stores it in APP_CONFIG and the file.
void save_folder(const std::string& folder);

}  // namespace view::config
