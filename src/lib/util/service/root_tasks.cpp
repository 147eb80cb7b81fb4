#include "lib/util/service/root_tasks.hpp"

#include <chrono>

#include "lib/util/service/client.hpp"
#include "ui/sleep.hpp"

namespace lib::util {

ui::Task<> fetch_credits(ui::Signal<model::data::SigApiKeyValue> api_key, ui::Signal<model::data::SigCredits> credits) {
  using namespace std::chrono_literals;
  while (true) {
    std::string key = api_key.peek().value;
    if (key.empty()) {
      print_out("NO API-KEY SKIPPED FETCHING CREDITS\n");
    } else {
      auto call = get_json<CreditResp>(service_url("/api/credits"), std::move(key));
      auto r = co_await std::move(call);
      if (!r) {
        print_err("Error fetching credits: " + debug_form(r.error()) + "\n");
      } else {
        print_out("fetch_credits " + std::to_string(r->code) + " > " + std::to_string(r->result) + "\n");
        // The code is not judged; the nearest float (exact up to 2^24) is shown.
        credits.set({static_cast<float>(r->result)});
      }
    }
    co_await ui::sleep_for(10s);
  }
}

ui::Task<> check_key(std::string api_key, std::string email, ui::Signal<model::data::SigAutoLogin> auto_login,
                     ui::Signal<model::data::SigApiKey> has_key) {
  auto call = post_json<BaseResp>(service_url("/api/validate-key"), api_key, ValidateReq{std::move(email), api_key});
  auto r = co_await std::move(call);
  if (!r) {
    print_err("check_key error: " + debug_form(r.error()) + "\n");
    has_key.set({false});
    co_return;
  }
  std::string code_and_message = std::to_string(r->code) + " msg=" + model::json::console(r->message);
  print_out("validate " + code_and_message + "\n");
  if (r->code != 0) {
    print_out("Invalid key: code=" + code_and_message + "\n");
    has_key.set({false});
    co_return;
  }
  print_out("API key is valid\nAuto login SET from saved config\n");
  auto_login.set({true});
}

}  // namespace lib::util
