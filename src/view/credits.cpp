#include "view/credits.hpp"

#include <charconv>
#include <cstddef>

namespace view {

std::string credits_text(float credits) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, credits, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string digits(buf, end);

  std::size_t start = digits.starts_with('-') ? 1 : 0;
  std::size_t point = digits.find('.');
  if (point == std::string::npos) point = digits.size();
  std::string out = digits.substr(0, start);
  for (std::size_t i = start; i < point; ++i) {
    if (i > start && (point - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += digits.substr(point);
  return out;
}

}  // namespace view
