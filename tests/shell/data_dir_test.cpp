/*
 * Checks that platform::user_data_dir takes XDG_DATA_HOME only when it is an absolute path, and
 * otherwise falls back to HOME plus .local/share, with the application name appended in both
 * cases. Each case rewrites both variables in the process environment before the call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/data_dir.hpp"

namespace {

// A nullopt value removes the variable, so the unset case stays distinct from the empty-string
// case.
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

TEST(DataDir, FollowsTheXdgDataHomeOrTheHomeFolder) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/u", "/xdg/data/Brisklet"},
      {std::nullopt, "/home/u", "/home/u/.local/share/Brisklet"},
      {"", "/home/u", "/home/u/.local/share/Brisklet"},
      {"relative/data", "/home/u", "/home/u/.local/share/Brisklet"},  // not absolute: ignored
  };
  for (const auto& c : cases) {
    set_or_unset("XDG_DATA_HOME", c.xdg);
    set_or_unset("HOME", c.home);
    auto dir = platform::user_data_dir("Brisklet");
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->string(), c.expected) << c.xdg.value_or("(unset)");
  }
}

}  // namespace
