#include "platform/random.hpp"

#include <openssl/rand.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <climits>
#include <iterator>

namespace platform {

bool random_bytes(std::span<unsigned char> out) {
  if (out.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// From the secure generator's bytes with the version and variant bits set:
// libuuid's generator reseeds its fallback source on every call, and each
// call of the generator asks the kernel for the process id, which made adding
// a folder of documents cost several system calls per entry. Identifiers are
// no secrets, so the bytes of 256 of them are drawn at a time.
std::string uuid_v4_hex(std::string_view prefix) {
  thread_local unsigned char pool[16 * 256];
  thread_local std::size_t used = sizeof pool;
  unsigned char id[16];
  if (used == sizeof pool && random_bytes(pool)) used = 0;
  if (used < sizeof pool) {
    std::copy(pool + used, pool + used + 16, id);
    std::fill(pool + used, pool + used + 16, 0);
    used += 16;
  } else {
    uuid_t fallback;
    uuid_generate_random(fallback);
    std::copy(std::begin(fallback), std::end(fallback), std::begin(id));
  }
  id[6] = static_cast<unsigned char>((id[6] & 0x0f) | 0x40);  // version 4
  id[8] = static_cast<unsigned char>((id[8] & 0x3f) | 0x80);  // variant 10
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(prefix.size() + 32, '0');
  char* digits = hex.data() + prefix.size();
  std::copy(prefix.begin(), prefix.end(), hex.begin());
  for (int i = 0; i < 16; ++i) {
    digits[2 * i] = kHex[id[i] >> 4];
    digits[2 * i + 1] = kHex[id[i] & 0x0f];
  }
  return hex;
}

}  // namespace platform
