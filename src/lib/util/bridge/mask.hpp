// Keeping the API key off the console: page messages as console lines may show them.
//
//   console::out_line("Received: " + lib::util::masked_message(text));
//
// The value of every "api_key" member, wherever it sits, and every text in the
// payload of a "save_api_key" message give way to the mask. The text is read
// token by token, so a damaged message (a bad escape, a raw line break, a text
// cut short, garbage after a value) is masked as well as a sound one.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace lib::util {

// What stands in the console for an API key.
inline constexpr std::string_view API_KEY_MASK = "***";

// The message text with the key's places masked; everything else as sent.
std::string masked_message(std::string_view message);

// A read payload of the method with the key's places masked.
nlohmann::json masked_payload(std::string_view method, nlohmann::json payload);

}  // namespace lib::util
