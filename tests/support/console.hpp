// Console lines in tests: capturing what the program writes through
// platform::console, and the expected text that more than one test compares
// against.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.hpp"

namespace support {

// Captures the program's console lines, in memory, from construction on (a
// test that limits file sizes still sees them). Each take returns what arrived
// since the last take; all_out and all_err hold everything seen.
class ConsoleCapture {
 public:
  ConsoleCapture() { platform::console::capture_for_tests(&out_, &err_); }
  ~ConsoleCapture() { platform::console::capture_for_tests(nullptr, nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string take_out() { return take(out_, out_taken_); }
  std::string take_err() { return take(err_, err_taken_); }
  std::string all_out() {
    take_out();
    return out_;
  }
  std::string all_err() {
    take_err();
    return err_;
  }

 private:
  // Texts arrive only on the writer's own thread or under the console's lock;
  // tests take them after the writers are done.
  static std::string take(const std::string& all, std::size_t& taken) {
    std::string s = all.substr(taken);
    taken = all.size();
    return s;
  }
  std::string out_, err_;
  std::size_t out_taken_ = 0, err_taken_ = 0;
};

// The runner's lines for a confirmed reference ("do_save_project", then
// "do_save_project_ok") where no configuration exists: the method stops after
// its second line.
inline constexpr std::string_view kConfirmedReferenceWithoutConfig =
    "Received: {\"method_name\":\"do_save_project\",\"payload\":{}}\n"
    "Incoming Incoming { method_name: \"do_save_project\", payload: {} }"
    "do_save_project called\n"
    "call_save_project called\n"
    "After Received\n"
    "Received: {\"method_name\":\"do_save_project_ok\",\"payload\":{}}\n"
    "Incoming Incoming { method_name: \"do_save_project_ok\", payload: {} }"
    "SAVE PROJECT > OK\n"
    "After Received\n";

}  // namespace support
