/*
 * Turns a float credits balance into grouped positional text and shows it in two badges.
 * positional takes the shortest round-trip digits from std::to_chars in scientific form and
 * rewrites them without an exponent. credits_text then puts commas into the integer part only,
 * leaving any sign and fraction untouched. credits_badges shows the result with the caller's class
 * and style.
 */
#include "view/credits.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace view {

namespace {

// Positional text of the shortest round-trip digits of value. std::to_chars in
// fixed form prints a large float's exact integer (2147483648), not its shortest
// digits, so the scientific form gives the digits and the point is placed here.
std::string positional(float value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // A conversion error gives "0". Sixty-four chars is far more than any float's scientific form
  // needs.
  if (ec != std::errc()) return "0";
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string sign;
  if (!sci.empty() && sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  // The point stands after (exponent + 1) digits.
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

}  // namespace

std::string credits_text(float value) {
  const std::string plain = positional(value);
  // start skips a leading '-' so the sign is never counted as a digit. For "2147483600" (10
  // digits), a comma goes before indexes 1, 4 and 7, where the remaining count is a multiple of 3,
  // giving "2,147,483,600".
  const std::size_t start = !plain.empty() && plain.front() == '-' ? 1 : 0;
  std::size_t int_end = plain.find('.');
  if (int_end == std::string::npos) int_end = plain.size();
  std::string out = plain.substr(0, start);
  const std::string_view whole = std::string_view(plain).substr(start, int_end - start);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  // The fraction, including its point, is appended unchanged: "1234.5" becomes "1,234" plus ".5".
  out += plain.substr(int_end);
  return out;
}

ui::Node credits_badges(float value, const CreditsLook& look) {
  return ui::fragment({
      ui::el("span")
          .attr("class", "badge bg-success me-2")
          .child(ui::el("i").attr("class", "fa-solid fa-hand-holding-dollar me-2"))
          .text("CREDITS"),
      ui::el("a")
          .attr("class", "text-decoration-none text-white")
          .child(ui::el("span")
                     .attr("class", look.value_class)
                     .attr("style", look.value_style)
                     .attr("title", "Your current credits. Not a realtime data.")
                     .text(credits_text(value))),
  });
}

}  // namespace view
