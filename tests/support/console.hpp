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
// since the last take, also while other threads write; all_out and all_err
// hold everything seen.
class ConsoleCapture {
 public:
  ConsoleCapture() { platform::console::capture_for_tests(&out_, &err_); }
  ~ConsoleCapture() { platform::console::capture_for_tests(nullptr, nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string take_out() { return take(out_, out_all_); }
  std::string take_err() { return take(err_, err_all_); }
  std::string all_out() {
    take_out();
    return out_all_;
  }
  std::string all_err() {
    take_err();
    return err_all_;
  }

 private:
  static std::string take(std::string& captured, std::string& all) {
    std::string s = platform::console::take_captured_for_tests(captured);
    all += s;
    return s;
  }
  std::string out_, err_;        // written by the console under its lock
  std::string out_all_, err_all_;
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
