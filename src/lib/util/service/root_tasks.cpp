/*
 * Two tasks of the root component. fetch_credits loops for ever, asking for the credit balance
 * every 10 seconds and writing it into a signal. check_key runs once: it validates the stored key
 * and either sets auto_login or clears has_key. Neither task shows a notice; failures are only
 * printed.
 */
#include "lib/util/service/root_tasks.hpp"

#include <chrono>

#include "lib/util/service/client.hpp"
#include "platform/console.hpp"
#include "ui/sleep.hpp"

namespace lib::util {

ui::Task<> fetch_credits(ui::Signal<model::data::SigApiKeyValue> api_key, ui::Signal<model::data::SigCredits> credits) {
  using namespace std::chrono_literals;
  while (true) {
    // Read afresh on each pass, so a key entered after start-up is used from the next cycle.
    std::string key = api_key.peek().value;
    if (key.empty()) {
      platform::console::out_line("NO API-KEY SKIPPED FETCHING CREDITS");
    } else {
      auto call = get_json<CreditResp>(service_url("/api/credits"), std::move(key));
      auto r = co_await std::move(call);
      if (!r) {
        platform::console::err_line("Error fetching credits: " + debug_form(r.error()));
      } else {
        platform::console::out_line("fetch_credits " + std::to_string(r->code) + " > " + std::to_string(r->result));
        // The code is not judged; the nearest float (exact up to 2^24) is shown.
        credits.set({static_cast<float>(r->result)});
      }
    }
    // The sleep also follows a skipped pass or a failed one, so errors are retried every 10
    // seconds.
    co_await ui::sleep_for(10s);
  }
}

ui::Task<> check_key(std::string api_key, std::string email, ui::Signal<model::data::SigAutoLogin> auto_login,
                     ui::Signal<model::data::SigApiKey> has_key) {
  // The key is sent twice, in the header and in the body, so it is copied rather than moved.
  auto call = post_json<BaseResp>(service_url("/api/validate-key"), api_key, ValidateReq{std::move(email), api_key});
  auto r = co_await std::move(call);
  if (!r) {
    platform::console::err_line("check_key error: " + debug_form(r.error()));
    has_key.set({false});
    co_return;
  }
  std::string code_and_message = std::to_string(r->code) + " msg=" + model::json::console(r->message);
  platform::console::out_line("validate " + code_and_message);
  // A non-zero code is handled like a transport failure: has_key becomes false.
  if (r->code != 0) {
    platform::console::out_line("Invalid key: code=" + code_and_message);
    has_key.set({false});
    co_return;
  }
  platform::console::out_line("API key is valid");
  platform::console::out_line("Auto login SET from saved config");
  // On success has_key is left as it was; only auto_login changes.
  auto_login.set({true});
}

}  // namespace lib::util
