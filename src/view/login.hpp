// The login screen at "/": automatic sign-in with the stored key once the start-up
// key check accepted it, or the one-time-code dialog of the LOGIN button; a version
// check on every mount that covers the screen when this build is outdated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"

namespace view::login {

ui::Node LoginForm();

// The version number of the service's reply: an optional "+" then only digits, as
// an unsigned 64-bit number; anything else (absent, empty, a sign "-", a letter,
// overflow) is 0.
std::uint64_t version_number(const std::optional<std::string>& message);

// The LOGIN dialog script with the stored e-mail as the input's initial value.
std::string login_dialog_script(std::string_view email);

}  // namespace view::login
