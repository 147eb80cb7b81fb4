// Tasks of the root component, started once at its first render:
//
//   ui::spawn(lib::util::fetch_credits(api_key_value, credits));            // always
//   if (!key.empty() && !email.empty()) ui::spawn(lib::util::check_key(key, email, auto_login, has_key));
#pragma once

#include <string>

#include "model/data.hpp"
#include "ui/signal.hpp"
#include "ui/task.hpp"

namespace lib::util {

// Every 10 seconds, starting at once: asks "/api/credits" with the current key (read
// afresh each cycle; an empty key skips the request) and writes the balance, as a
// 32-bit float, into `credits`. Never ends by itself.
ui::Task<> fetch_credits(ui::Signal<model::data::SigApiKeyValue> api_key, ui::Signal<model::data::SigCredits> credits);

// Checks the stored key with "/api/validate-key": accepted sets `auto_login`; refused
// or failed sets `has_key` back to false. Prints its console lines; shows no notice.
ui::Task<> check_key(std::string api_key, std::string email, ui::Signal<model::data::SigAutoLogin> auto_login,
                     ui::Signal<model::data::SigApiKey> has_key);

}  // namespace lib::util
