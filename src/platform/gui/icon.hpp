// Window icons: an ICO image decoded into 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::gui {

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes the largest image of an ICO file; nothing when it does not decode.
std::optional<Icon> decode_ico(std::span<const std::uint8_t> bytes);

}  // namespace platform::gui
