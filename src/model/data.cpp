#include "model/data.hpp"

#include <chrono>

#include "platform/random.hpp"

namespace model::data {

std::string gen_id(std::string_view prefix) { return platform::uuid_v4_hex(prefix); }

std::string now_seconds_text() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // A clock set before the epoch counts as the epoch itself.
  return std::to_string(seconds < 0 ? 0 : seconds);
}

}  // namespace model::data
