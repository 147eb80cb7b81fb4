// Randomness from a cryptographically secure source.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// Fills out with secure random bytes; false if the source failed.
bool random_bytes(std::span<unsigned char> out);

// The prefix, then the 32 lower-case hex digits of a new random version-4
// UUID, no hyphens.
std::string uuid_v4_hex(std::string_view prefix = {});

}  // namespace platform
