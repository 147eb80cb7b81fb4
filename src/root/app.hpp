// The root component: the six root signals, the configuration load, the root
// tasks and the page head with the router.
#pragma once

#include "model/data.hpp"
#include "ui/node.hpp"
#include "ui/signal.hpp"

// The root component `app` (no props); its body runs once for the window's life.
ui::Node app();

// The window component: the router over Route. It sets no minimum window size.
ui::Node WindowWithMinSize();

namespace root {

// The six root signals, in the order they are made.
struct RootSignals {
  ui::Signal<model::data::SigAutoLogin> auto_login;
  ui::Signal<model::data::SigApiKey> api_key;
  ui::Signal<model::data::SigApiKeyValue> api_key_value;
  ui::Signal<model::data::SigFromMainUI> from_main_ui;
  ui::Signal<model::data::SigFileOpen> file_open;
  ui::Signal<model::data::SigCredits> credits;
};

// The root's first render up to its page head (hooks: call from a component):
// the root signals made and provided, APP_CONFIG defaulted, the configuration
// loaded, the key check and the credits poller started.
RootSignals use_root_signals();

// The page around window: the head's libraries and stylesheets before it, the
// notice script after it (a hook: call from a component, after use_root_signals).
ui::Node page(ui::Node window);

}  // namespace root
