#include "platform/random.hpp"

#include <openssl/rand.h>
#include <uuid/uuid.h>

#include <climits>

namespace platform {

bool random_bytes(std::span<unsigned char> out) {
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::string uuid_v4_hex() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  std::string hex;
  hex.reserve(32);
  for (char c : std::string_view(text, 36))
    if (c != '-') hex += c;
  return hex;
}

}  // namespace platform
